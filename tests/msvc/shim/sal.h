// MinGW's source annotations for MSVC define __in, __out and the like as nothing, names that
// the GNU C++ library uses for its parameters (MSVC's own library does not). The check takes them
// back after windows.h has them (tests/msvc).
#include_next <sal.h>
#undef __deref
#undef __deref_opt_out
#undef __deref_out
#undef __deref_out_opt
#undef __in
#undef __in_opt
#undef __inout
#undef __inout_opt
#undef __out
#undef __out_opt
