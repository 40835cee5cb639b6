// MinGW-w64 has <unistd.h>; MSVC's C runtime does not (tests/msvc).
#error "<unistd.h> is not in MSVC's C runtime"
