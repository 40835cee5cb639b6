# Compiles the sources of one module target as Microsoft's compiler would see them, with clang-cl
# in its MSVC mode, syntax only (no code, no link), and checks that the project's own text in them
# uses nothing that only GNU compilers take. LEVEL w4 fails on any error or warning (the /W4
# approximation below), LEVEL errors only on what MSVC would refuse.
#   cmake -DCLANG_CL=... -DNAME=... -DLEVEL=w4|errors -DSOURCES=a,b -DDEFINES=X=1,... -DINCLUDES=dir,...
#         -DSYSTEM_INCLUDES=dir,... -DPROJECT=... -DWORK=... -P check_msvc.cmake
#
# What stands in for MSVC here (docs/windows.md, "Checked here for MSVC"):
# - clang-cl targets x86_64-pc-windows-msvc and defines what cl defines (_MSC_VER as Visual
#   Studio 2022's, _WIN32, _WIN64, _MSVC_LANG, _CPPUNWIND with /EHsc, _DLL with /MD) and neither
#   __GNUC__ nor, with it taken back below, __clang__, so the sources take their MSVC branches.
#   A second compile keeps __clang__, as a clang-cl build (-T ClangCL) has it.
# - The C and C++ headers are MinGW-w64's C runtime and Windows headers and the GNU C++ library
#   built for MinGW (MSVC's own are not on this machine), with the repairs of shim/ in front:
#   POSIX headers that MinGW has and MSVC lacks stop the compile there.
# - MSVC's /W4 warnings are approximated by clang's: conversions that lose data (C4244, C4267,
#   C4305), shadowing (C4456-C4459), unused parameters and variables (C4100, C4189), sign
#   comparisons (C4018, C4389), deprecated functions and POSIX names (C4996; the unsafe-CRT part
#   is off, as in the MSVC build), and the language extensions MSVC refuses in C++17 (variable
#   length arrays, designated initializers, statement expressions, case ranges, ...) through
#   -Wpedantic; MSVC takes nameless structs in unions, which the host interface's vector types use.
cmake_minimum_required(VERSION 3.20)
foreach(var CLANG_CL NAME LEVEL SOURCES INCLUDES SYSTEM_INCLUDES PROJECT WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} not given")
  endif()
endforeach()
string(REPLACE "," ";" sources "${SOURCES}")
string(REPLACE "," ";" defines "${DEFINES}")
string(REPLACE "," ";" includes "${INCLUDES}")
string(REPLACE "," ";" system_includes "${SYSTEM_INCLUDES}")

# The target and the mode, as CMake's default MSVC flags for a RelWithDebInfo DLL give them.
set(flags --target=x86_64-pc-windows-msvc -fms-compatibility-version=19.38 /std:c++17
  /DWIN32 /D_WINDOWS /D_WINDLL /DNDEBUG /GR /EHsc /MD /utf-8 -fno-delayed-template-parsing
  # MinGW's headers hide the names that MSVC's hide without _USE_MATH_DEFINES and the like only
  # under __STRICT_ANSI__; the GNU C++ library's atomics read one macro that GCC predefines.
  -D__STRICT_ANSI__ -D__GCC_ATOMIC_TEST_AND_SET_TRUEVAL=1
  # C4996 as the MSVC build has it: POSIX names deprecated, the unsafe-CRT part off.
  -D__MINGW_MSVC_COMPAT_WARNINGS -D_CRT_SECURE_NO_WARNINGS)
foreach(dir IN LISTS system_includes)
  list(APPEND flags -imsvc ${dir})
endforeach()
foreach(dir IN LISTS includes)
  list(APPEND flags /I${dir})
endforeach()
foreach(def IN LISTS defines)
  list(APPEND flags /D${def})
endforeach()
# As MSVC: no __clang__ either, so the sources take the branches they take for cl.
set(as_msvc ${flags} -U__clang__)
if(LEVEL STREQUAL "w4")
  set(warnings /W4 -Wconversion -Wno-sign-conversion -Wshadow-all -Wpedantic -Wno-gnu-anonymous-struct
    -Wno-nested-anon-types -Werror)
  set(clang_cl_warnings /W4 -Werror)
  set(refused "warning:|error:")
else()
  set(warnings -Wno-everything)
  set(clang_cl_warnings -Wno-everything)
  set(refused "error:")
endif()

# What only GNU compilers take, spelled out in the project's own text after preprocessing (MSVC
# refuses it; clang takes it in either mode, so the compile alone would not tell).
set(gnu_only "__attribute__|__builtin_|__extension__|__typeof__|__asm__|__int128")

file(MAKE_DIRECTORY ${WORK})
set(failures "")
foreach(src IN LISTS sources)
  execute_process(COMMAND ${CLANG_CL} /Zs ${as_msvc} ${warnings} -- ${src}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0 OR out MATCHES "${refused}")
    string(APPEND failures "\n${src}: as MSVC would compile it (clang-cl, rc ${rc}):\n${out}")
    continue()
  endif()
  # As a clang-cl build compiles it (Visual Studio's ClangCL toolset), __clang__ and all, with
  # clang-cl's own /W4.
  execute_process(COMMAND ${CLANG_CL} /Zs ${flags} ${clang_cl_warnings} -- ${src}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0 OR out MATCHES "${refused}")
    string(APPEND failures "\n${src}: as a clang-cl build would compile it (rc ${rc}):\n${out}")
    continue()
  endif()
  get_filename_component(base ${src} NAME_WE)
  set(expanded ${WORK}/${base}.i)
  execute_process(COMMAND ${CLANG_CL} /E ${as_msvc} -- ${src} OUTPUT_FILE ${expanded}
    RESULT_VARIABLE rc ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    string(APPEND failures "\n${src}: preprocessing failed (${rc}):\n${out}")
    continue()
  endif()
  # Line markers name the file the next lines come from; only the project's own files count
  # (not the system headers, nor the shim's).
  file(STRINGS ${expanded} lines REGEX "^#(line)? [0-9]+ \"|${gnu_only}")
  set(file "")
  set(line_no 0)
  foreach(line IN LISTS lines)
    if(line MATCHES "^#(line)? ([0-9]+) \"([^\"]*)\"")
      set(file "${CMAKE_MATCH_3}")
      continue()
    endif()
    string(FIND "${file}" "${PROJECT}/" in_project)
    string(FIND "${file}" "${PROJECT}/tests/msvc/shim/" in_shim)
    # va_start and offsetof are the C headers' macros; MSVC's expand to its own forms.
    string(REGEX REPLACE "__builtin_(va_[a-z]+|offsetof)" "" own "${line}")
    if(in_project EQUAL 0 AND NOT in_shim EQUAL 0 AND own MATCHES "(${gnu_only})")
      string(STRIP "${line}" text)
      string(APPEND failures "\n${file}: GNU-only '${CMAKE_MATCH_1}', which MSVC refuses, in: ${text}")
    endif()
  endforeach()
endforeach()
if(failures)
  message("${failures}")   # as the compiler wrote it (FATAL_ERROR would rewrap the lines)
  message(FATAL_ERROR "${NAME}: not clean for MSVC")
endif()
list(LENGTH sources count)
message(STATUS "${NAME}: ${count} source(s) clean as MSVC and as clang-cl compile them (clang-cl /Zs)")
