// The check's repairs to MinGW-w64's own headers compiled as MSVC (tests/msvc): with _MSC_VER
// and no __GNUC__, MinGW defines __attribute__ away (which clang's own intrinsic headers need)
// and puts __declspec attributes after declarators, where no compiler takes them. The GNU forms,
// which clang takes in either mode, are put back. This touches the system headers only: the
// project's own sources are checked for GNU spellings on their own (check_msvc.cmake).
#include_next <_mingw.h>
#undef __attribute__
#undef __MINGW_ATTRIB_NORETURN
#define __MINGW_ATTRIB_NORETURN __attribute__((__noreturn__))
#undef __MINGW_ATTRIB_DEPRECATED
#define __MINGW_ATTRIB_DEPRECATED __attribute__((__deprecated__))
#undef __MINGW_ATTRIB_DEPRECATED_MSG
#define __MINGW_ATTRIB_DEPRECATED_MSG(x) __attribute__((__deprecated__(x)))
#undef __MINGW_NOTHROW
#define __MINGW_NOTHROW __attribute__((__nothrow__))
#undef __MINGW_ATTRIB_MALLOC
#define __MINGW_ATTRIB_MALLOC __attribute__((__malloc__))
// MinGW marks memcpy and the like unsafe unless the CRT's template overloads are on; MSVC with
// _CRT_SECURE_NO_WARNINGS (as the MSVC build has it) marks nothing.
#ifdef _CRT_SECURE_NO_WARNINGS
#undef __MINGW_ATTRIB_DEPRECATED_SEC_WARN
#define __MINGW_ATTRIB_DEPRECATED_SEC_WARN
#endif
