// MinGW-w64 has <sys/time.h>; MSVC's C runtime does not (tests/msvc).
#error "<sys/time.h> is not in MSVC's C runtime"
