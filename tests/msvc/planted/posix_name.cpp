// Planted for the MSVC check: a POSIX name that MSVC deprecates (C4996).
#include <cstring>
char* Copy(const char* s) { return strdup(s); }
