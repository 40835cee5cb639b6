# fleet_add_module(NAME SOURCES src... [DEFINES def...] [EXPORTS sym...])
#
# Builds a vessel module as the host loads it: Modules/NAME.so (Modules/NAME.dll on Windows) with
# no "lib" prefix, linked against the host library, whose only dynamic exports are the four
# module entry points (plus any EXPORTS named, for test modules).
function(fleet_add_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEFINES;EXPORTS" ${ARGN})
  add_library(${name} MODULE ${M_SOURCES})
  target_link_libraries(${name} PRIVATE fleet_frame fleethost)
  target_compile_definitions(${name} PRIVATE ${M_DEFINES})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${FLEET_ROOT}/Modules
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(WIN32)
    # Modules/NAME.dll, importing the host interface from the host DLL. Its exports are what the
    # sources mark dllexport (DLLCLBK: the entry points and any EXPORTS); nothing is exported
    # automatically. tests/windows checks the export table.
    target_link_options(${name} PRIVATE -Wl,--exclude-all-symbols)
  else()
    # GCC may emit template statics as GNU unique symbols, which keep a module from unloading.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE -fno-gnu-unique)
    endif()
    set(syms ovcInit ovcExit ModuleDate GetModuleVersion ${M_EXPORTS})
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}.exports)
    list(JOIN syms "; " symlist)
    file(WRITE ${script} "{ global: ${symlist}; local: *; };\n")
    target_link_options(${name} PRIVATE -Wl,--version-script=${script} -Wl,--exclude-libs,ALL)
    # Every symbol resolved at link time; clang's sanitizer and fuzzer runtimes are linked into
    # the program only, so sanitized clang builds leave theirs to the loader.
    if(NOT (FLEET_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
      target_link_options(${name} PRIVATE -Wl,--no-undefined)
    endif()
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${script})
  endif()
  # Modules built only for the tests (under tests/) are not part of the add-on.
  string(FIND "${CMAKE_CURRENT_SOURCE_DIR}/" "${CMAKE_SOURCE_DIR}/tests/" under_tests)
  if(NOT under_tests EQUAL 0)
    install(TARGETS ${name} LIBRARY DESTINATION Modules)
  endif()
  set_property(GLOBAL APPEND PROPERTY FLEET_MODULES ${name})
endfunction()
