# The Windows build (cmake/toolchain-mingw64.cmake): where the programs and the host DLL go, how
# they run on the build machine (wine), and the third-party libraries that Debian ships only as
# sources for this target (GoogleTest, Lua).

enable_language(C)   # for Lua

# Every program and the host DLL in one folder, so that the programs find the DLL beside them as
# Windows looks for it. The modules stay in the host root's Modules folder.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# Built programs run under wine, in a wine prefix of this build's own (the toolchain file sets
# the emulator). The build makes the prefix (it takes a while, the first time only), so that the
# first test does not wait for it.
if(FLEET_WINE_PREFIX)
  add_custom_command(OUTPUT ${FLEET_WINE_PREFIX}/.fleet-ready
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR}
    COMMENT "Making the wine prefix ${FLEET_WINE_PREFIX}")
  add_custom_target(wine_prefix ALL DEPENDS ${FLEET_WINE_PREFIX}/.fleet-ready)
endif()

# Lua 5.4 from Debian's source package, unpacked under the build folder by
# `apt-get source lua5.4` (./test.sh --windows does it), built as a static library: target
# fleet_lua, with lua.hpp on its include path.
function(fleet_windows_lua)
  set(FLEET_LUA_SOURCE_DIR "" CACHE PATH "Lua 5.4 source folder (the one holding lua.h)")
  set(src ${FLEET_LUA_SOURCE_DIR})
  if(NOT src)
    file(GLOB found ${CMAKE_BINARY_DIR}/lua/lua5.4-*/src/lua.h)
    if(found)
      list(GET found 0 first)
      get_filename_component(src ${first} DIRECTORY)
    endif()
  endif()
  if(NOT src OR NOT EXISTS ${src}/lua.h)
    message(FATAL_ERROR "Lua 5.4 sources not found under ${CMAKE_BINARY_DIR}/lua: run ./test.sh --windows, "
      "or (mkdir -p ${CMAKE_BINARY_DIR}/lua && cd ${CMAKE_BINARY_DIR}/lua && apt-get source lua5.4), "
      "or set FLEET_LUA_SOURCE_DIR")
  endif()
  file(GLOB lua_sources ${src}/*.c)
  list(FILTER lua_sources EXCLUDE REGEX "/(lua|luac)\\.c$")
  add_library(fleet_lua STATIC ${lua_sources})
  target_include_directories(fleet_lua SYSTEM PUBLIC ${src})
endfunction()
