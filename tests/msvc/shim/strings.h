// MinGW-w64 has <strings.h>; MSVC's C runtime does not (tests/msvc).
#error "<strings.h> is not in MSVC's C runtime"
