// MinGW-w64 has <pthread.h>; MSVC's C runtime does not (tests/msvc).
#error "<pthread.h> is not in MSVC's C runtime"
