# fleet_add_module(NAME SOURCES src... [DEFINES def...] [EXPORTS sym...])
#
# Builds a vessel module as the host (and the simulator) loads it: FLEET_ROOT/Modules/NAME.so
# (NAME.dll on Windows, with the MinGW-w64 toolchain) with no "lib" prefix, whose only dynamic
# exports are what its sources mark DLLCLBK: the module entry points ovcInit, ovcExit, ModuleDate
# and GetModuleVersion, and InitModule or ExitModule when it has them. EXPORTS is accepted and
# ignored (it listed such extra names once; nothing needs listing now). It is installed into
# Modules/, except for modules built under the project's tests/ folder, which serve its tests only.
#
# The same function builds this repository's modules and, through find_package(fleet), an
# add-on author's own: FLEET_ROOT defaults to the project's build folder's root/. A module links
# the module frame (fleet::frame, used by this repository's modules) and the host interface:
# the headless host (fleet::host), or the simulator's SDK when FLEET_ORBITER_SDK names one.
#
# FLEET_ORBITER_SDK (a folder with include/ and lib/): the modules compile against its headers
# and link its import libraries instead of the headless host.

if(NOT DEFINED FLEET_ROOT)
  set(FLEET_ROOT ${CMAKE_BINARY_DIR}/root)
endif()

# A build that names no type gets the one the project is tested in: optimised, with debug
# information (so a crash in a module still has its lines).
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type (default RelWithDebInfo)" FORCE)
endif()

option(FLEET_WERROR "Treat compiler warnings as errors (CI and the developer presets)" OFF)

# The warnings the project's own modules are built with.
function(fleet_module_warnings target)
  if(MSVC)
    # The sources are UTF-8 (a comment's π, say), whatever the build machine's code page.
    target_compile_options(${target} PRIVATE /W4 /utf-8)
    if(FLEET_WERROR)
      target_compile_options(${target} PRIVATE /WX)
    endif()
    # MSVC calls the standard C functions a module uses unsafe (C4996: sscanf, strcpy, ...) and
    # asks for its own _s forms, which no other platform has; the modules bound their strings
    # themselves (field widths, snprintf) and build from the same sources everywhere.
    target_compile_definitions(${target} PRIVATE _CRT_SECURE_NO_WARNINGS)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
    if(FLEET_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
endfunction()

set(FLEET_ORBITER_SDK "" CACHE PATH "Simulator SDK folder (include/, lib/): modules are built against it instead of the headless host")

# fleet::orbiter_sdk: the SDK named by FLEET_ORBITER_SDK, its headers and every import library
# in its lib/ folder.
function(fleet_orbiter_sdk_target)
  if(TARGET fleet::orbiter_sdk)
    return()
  endif()
  set(sdk ${FLEET_ORBITER_SDK})
  if(NOT EXISTS ${sdk}/include/Orbitersdk.h)
    message(FATAL_ERROR "FLEET_ORBITER_SDK=${sdk}: no include/Orbitersdk.h there")
  endif()
  file(GLOB libs ${sdk}/lib/*.lib ${sdk}/lib/*.a ${sdk}/lib/*.so)
  if(NOT libs)
    message(FATAL_ERROR "FLEET_ORBITER_SDK=${sdk}: no import libraries in lib/")
  endif()
  add_library(fleet_orbiter_sdk INTERFACE)
  target_include_directories(fleet_orbiter_sdk SYSTEM INTERFACE ${sdk}/include)
  target_link_libraries(fleet_orbiter_sdk INTERFACE ${libs})
  add_library(fleet::orbiter_sdk ALIAS fleet_orbiter_sdk)
endfunction()

function(fleet_add_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEFINES;EXPORTS" ${ARGN})
  add_library(${name} MODULE ${M_SOURCES})
  if(FLEET_ORBITER_SDK)
    fleet_orbiter_sdk_target()
    target_link_libraries(${name} PRIVATE fleet::orbiter_sdk)
    # This repository's frame is then built against the SDK too; an installed one is not.
    get_target_property(frame_imported fleet::frame IMPORTED)
    if(NOT frame_imported)
      target_link_libraries(${name} PRIVATE fleet::frame)
    endif()
  else()
    target_link_libraries(${name} PRIVATE fleet::frame fleet::host)
  endif()
  target_compile_definitions(${name} PRIVATE ${M_DEFINES})
  fleet_module_warnings(${name})
  # The generator expression keeps multi-configuration generators (Visual Studio) from putting
  # the module into a folder per configuration: the host and the simulator load Modules/NAME.
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${FLEET_ROOT}/Modules$<0:>
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(WIN32)
    # Modules/NAME.dll, importing the host interface from the host DLL. Its exports are what the
    # sources mark dllexport (DLLCLBK: the entry points and any EXPORTS); nothing is exported
    # automatically.
    # MSVC's linker exports only what is marked to begin with.
    if(MINGW)
      target_link_options(${name} PRIVATE -Wl,--exclude-all-symbols)
    endif()
  else()
    # GCC may emit template statics as GNU unique symbols, which keep a module from unloading.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE -fno-gnu-unique)
    endif()
    # What the sources mark DLLCLBK (extern "C", default visibility) is exported, as on Windows,
    # with no list of names to keep. The script hides what hidden visibility leaves visible: C++
    # symbols (mangled, _Z...), such as the standard library's template instances, and the
    # linker's own section symbols.
    set(script ${CMAKE_BINARY_DIR}/fleet_module.exports)
    file(CONFIGURE OUTPUT ${script} CONTENT "{ local: _Z*; _init; _fini; _edata; _end; __bss_start; };\n")
    target_link_options(${name} PRIVATE -Wl,--version-script=${script} -Wl,--exclude-libs,ALL)
    # Every symbol resolved at link time; clang's sanitizer and fuzzer runtimes are linked into
    # the program only, so sanitized clang builds leave theirs to the loader.
    if(NOT (FLEET_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
      target_link_options(${name} PRIVATE -Wl,--no-undefined)
    endif()
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${script})
  endif()
  string(FIND "${CMAKE_CURRENT_SOURCE_DIR}/" "${PROJECT_SOURCE_DIR}/tests/" under_tests)
  if(NOT under_tests EQUAL 0)
    install(TARGETS ${name} LIBRARY DESTINATION Modules)
  endif()
  set_property(GLOBAL APPEND PROPERTY FLEET_MODULES ${name})
endfunction()
