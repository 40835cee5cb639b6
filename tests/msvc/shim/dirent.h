// MinGW-w64 has <dirent.h>; MSVC's C runtime does not (tests/msvc).
#error "<dirent.h> is not in MSVC's C runtime"
