// Planted for the MSVC check: a POSIX header that MinGW has and MSVC's runtime does not.
#include <unistd.h>
