// MinGW-w64 has <getopt.h>; MSVC's C runtime does not (tests/msvc).
#error "<getopt.h> is not in MSVC's C runtime"
