# Cross build for 64-bit Windows with Debian's MinGW-w64 compiler (g++-mingw-w64-x86-64).
#   cmake --preset windows      (or -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The POSIX thread model of the compiler (not the win32 one): its C++ library has std::mutex and
# std::thread, which GoogleTest needs.
set(FLEET_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${FLEET_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FLEET_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${FLEET_MINGW_TRIPLET}-windres)

# Headers and libraries of the target come from the MinGW sysroot only; programs run on the build
# machine are the build machine's own.
set(CMAKE_FIND_ROOT_PATH /usr/${FLEET_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's own runtime (libstdc++, libgcc, winpthread) is linked in statically, so that a
# module or program needs no MinGW DLL beside it: only the system's DLLs and the host library.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -static)

# Programs of this build run on the build machine under wine, in a wine prefix of the build's own
# (cmake/wine-run.sh, installed beside this file): CTest tests, GoogleTest discovery and
# add_custom_command steps that run a built program.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
  set(FLEET_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${FLEET_WINE_PREFIX})
endif()
