// MinGW-w64 has <dlfcn.h>; MSVC's C runtime does not (tests/msvc).
#error "<dlfcn.h> is not in MSVC's C runtime"
