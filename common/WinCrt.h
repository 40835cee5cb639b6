// The Windows C runtime names that add-ons written for the simulator commonly use, for builds
// that are not on Windows: case-insensitive comparisons and the bounded string functions, with
// the Windows semantics.
//
// One difference, for safety: where the Windows runtime would call its invalid-parameter handler
// (which by default ends the program), these empty the destination and return the error code, as
// the Windows functions do when that handler returns. _snprintf returns -1 when the output does
// not fit, as on Windows, but always ends the buffer with a terminating zero, where Windows
// leaves it unterminated.
#ifndef ORBITER_WIN_CRT_H
#define ORBITER_WIN_CRT_H

#ifndef _WIN32

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <strings.h>

typedef int errno_t;

#ifndef _TRUNCATE
#define _TRUNCATE ((size_t)-1)
#endif
#ifndef STRUNCATE
#define STRUNCATE 80
#endif

// Copies n characters of src into dest and ends them with a terminating zero.
inline void CrtCopyTerminated(char* dest, const char* src, size_t n) {
    for (size_t i = 0; i < n; ++i) dest[i] = src[i];
    dest[n] = '\0';
}

inline int _stricmp(const char* a, const char* b) { return strcasecmp(a, b); }
inline int stricmp(const char* a, const char* b) { return strcasecmp(a, b); }
inline int _strnicmp(const char* a, const char* b, size_t n) { return strncasecmp(a, b, n); }
inline int strnicmp(const char* a, const char* b, size_t n) { return strncasecmp(a, b, n); }

inline errno_t strcpy_s(char* dest, size_t size, const char* src) {
    if (!dest || size == 0) return EINVAL;
    if (!src) return dest[0] = '\0', EINVAL;
    const size_t n = strnlen(src, size);
    if (n == size) return dest[0] = '\0', ERANGE;
    CrtCopyTerminated(dest, src, n);
    return 0;
}

// Copies at most count characters of src (all of it with _TRUNCATE, cut to fit).
inline errno_t strncpy_s(char* dest, size_t size, const char* src, size_t count) {
    if (!dest || size == 0) return EINVAL;
    if (!src) return dest[0] = '\0', EINVAL;
    if (count == _TRUNCATE) {
        const size_t n = strnlen(src, size);
        if (n < size) return CrtCopyTerminated(dest, src, n), 0;
        CrtCopyTerminated(dest, src, size - 1);
        return STRUNCATE;
    }
    const size_t n = strnlen(src, count);
    if (n >= size) return dest[0] = '\0', ERANGE;
    CrtCopyTerminated(dest, src, n);
    return 0;
}

inline errno_t strcat_s(char* dest, size_t size, const char* src) {
    if (!dest || size == 0) return EINVAL;
    const size_t used = strnlen(dest, size);
    if (used == size) return dest[0] = '\0', EINVAL;   // dest was not terminated within size
    if (!src) return dest[0] = '\0', EINVAL;
    const size_t n = strnlen(src, size - used);
    if (used + n >= size) return dest[0] = '\0', ERANGE;
    CrtCopyTerminated(dest + used, src, n);
    return 0;
}

inline int vsprintf_s(char* dest, size_t size, const char* format, va_list args) {
    if (!dest || size == 0) return -1;
    if (!format) return dest[0] = '\0', -1;
    const int n = std::vsnprintf(dest, size, format, args);
    if (n < 0 || static_cast<size_t>(n) >= size) return dest[0] = '\0', -1;
    return n;
}

inline int sprintf_s(char* dest, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
inline int sprintf_s(char* dest, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = vsprintf_s(dest, size, format, args);
    va_end(args);
    return n;
}

inline int _vsnprintf(char* dest, size_t count, const char* format, va_list args) {
    if (!format || (!dest && count > 0)) return -1;
    if (count == 0) return -1;
    const int n = std::vsnprintf(dest, count, format, args);
    if (n < 0 || static_cast<size_t>(n) >= count) return -1;
    return n;
}

inline int _snprintf(char* dest, size_t count, const char* format, ...) __attribute__((format(printf, 3, 4)));
inline int _snprintf(char* dest, size_t count, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = _vsnprintf(dest, count, format, args);
    va_end(args);
    return n;
}

// The array forms, which take the destination's size from its type, as in C++ on Windows.
template <size_t N>
errno_t strcpy_s(char (&dest)[N], const char* src) {
    return strcpy_s(dest, N, src);
}
template <size_t N>
errno_t strncpy_s(char (&dest)[N], const char* src, size_t count) {
    return strncpy_s(dest, N, src, count);
}
template <size_t N>
errno_t strcat_s(char (&dest)[N], const char* src) {
    return strcat_s(dest, N, src);
}
template <size_t N>
int sprintf_s(char (&dest)[N], const char* format, ...) __attribute__((format(printf, 2, 3)));
template <size_t N>
int sprintf_s(char (&dest)[N], const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = vsprintf_s(dest, N, format, args);
    va_end(args);
    return n;
}

#endif  // !_WIN32

#endif  // ORBITER_WIN_CRT_H
