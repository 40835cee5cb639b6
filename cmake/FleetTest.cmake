# Testing an add-on with the kit, one line per check (docs/addon.md):
#
#   fleet_add_root([TARGET name] [CONFIG dir] [SCENARIOS dir] [SCRIPT dir])
#       lays out the add-on's host root FLEET_ROOT: its Config/, Scenarios/ and Script/ folders
#       (by default those beside the calling CMakeLists.txt, where they exist) and the kit's
#       own script helpers (Script/lib, for require("fleetlib")). Files are copied as they
#       change, by the target (default fleet_root) that every test below depends on.
#
#   fleet_add_scenario_test(NAME SCENARIO scenario [SCRIPT file] [GOLDEN dir] [TOLERANCES file]
#                           [TRACE_EVERY n] [ARGS arg...] [LABELS label...])
#       a CTest test that flies the scenario with the kit's fleet (--scenariox: it passes when
#       the script exits 0). With GOLDEN the run is compared with the reference folder dir
#       (fleet --compare, sampled every TRACE_EVERY frames, default 10) and the target
#       bless_NAME writes that reference (fleet --compare dir --bless); `fleet_bless` blesses
#       every golden test. Each test writes its JUnit verdicts to
#       <build>/fleet_tests/NAME/junit.xml and, when it fails, leaves the replay folder
#       <build>/fleet_tests/NAME/replay, which its output names.
#
#   fleet_add_gtest(NAME SOURCES src... [LIBRARIES lib...] [LABELS label...])
#       a GoogleTest program linked with the host and its driver API, its tests discovered into
#       CTest. In the Windows kit GoogleTest is built for the target from Debian's sources
#       (/usr/src/googletest, package googletest), the host DLL is placed beside the program,
#       and the program runs under wine.
#
#   fleet_add_conformance_tests(MODULE [CHECKS check...] [SEED n] [RANDOM_KEYS n] [FUZZ_SECONDS s]
#                               [LABELS label...])
#       the conformance suite for one module: CTest tests MODULE.conformance.CHECK that check it
#       against what the simulator expects of a plug-in (docs/addon.md, "The conformance
#       suite"): exports (its entry points, its date and version, InitLib once per load,
#       unloading), flight (each of its classes alone at frames of 0, 1e-6, 0.02, 1 and 10 s,
#       paused and time-accelerated: no crash, nothing non-finite, no negative mass), roundtrip
#       (save, load and save again byte-identical, for each scenario of the root that holds its
#       classes and each class alone, straight after load and after every key), keys (every key
#       with every modifier set) and random_keys (a seeded random key sequence, default seed 0).
#       Built with clang (and its libFuzzer), also fuzz: a libFuzzer run of FUZZ_SECONDS
#       (default 10) over the scenario lines of the module's classes, seeded from the root's
#       scenarios, in a target of the add-on's own build. Labels: conformance (and those given).
#
# In the Windows kit (toolchain-mingw64.cmake) every test runs through the emulator the
# toolchain sets (wine-run.sh, in a wine prefix of the build's own).

# The fleet program the tests run, with the emulator of a cross build in front.
function(fleet_runner_command out)
  set(cmd $<TARGET_FILE:fleet::fleet>)
  if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
    set(cmd ${CMAKE_CROSSCOMPILING_EMULATOR} ${cmd})
  endif()
  set(${out} ${cmd} PARENT_SCOPE)
endfunction()

# `target` is built after the host root: its files and the modules built so far.
function(fleet_depend_on_root target)
  get_property(root_target GLOBAL PROPERTY FLEET_ROOT_TARGET)
  get_property(mods GLOBAL PROPERTY FLEET_MODULES)
  if(root_target OR mods)
    add_dependencies(${target} ${root_target} ${mods})
  endif()
endfunction()

# The conformance program, with the emulator of a cross build in front.
function(fleet_conformance_command out)
  set(cmd $<TARGET_FILE:fleet::conformance>)
  if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
    set(cmd ${CMAKE_CROSSCOMPILING_EMULATOR} ${cmd})
  endif()
  set(${out} ${cmd} PARENT_SCOPE)
endfunction()

# The conformance fuzz target's sources: the installed kit's, or this source tree's.
if(DEFINED FLEET_INSTALL_ROOT)
  set(FLEET_CONFORMANCE_SOURCES ${FLEET_INSTALL_ROOT}/share/fleet/conformance)
  set(FLEET_CONFORMANCE_INCLUDES ${FLEET_CONFORMANCE_SOURCES})
else()
  set(FLEET_CONFORMANCE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/../host/conformance)
  set(FLEET_CONFORMANCE_INCLUDES ${FLEET_CONFORMANCE_SOURCES} ${CMAKE_CURRENT_LIST_DIR}/../tests/support)
endif()
set(FLEET_FUZZ_RUN ${CMAKE_CURRENT_LIST_DIR}/FleetFuzzRun.cmake)

# True in `out` when this build's compiler links libFuzzer targets (clang with its runtime).
function(fleet_can_fuzz out)
  if(DEFINED FLEET_CAN_FUZZ)
    set(${out} ${FLEET_CAN_FUZZ} PARENT_SCOPE)
    return()
  endif()
  set(ok OFF)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT WIN32)
    include(CheckCXXSourceCompiles)
    set(CMAKE_REQUIRED_FLAGS -fsanitize=fuzzer)
    set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=fuzzer)
    check_cxx_source_compiles("#include <cstdint>
#include <cstddef>
extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }" FLEET_LIBFUZZER_LINKS)
    set(ok ${FLEET_LIBFUZZER_LINKS})
  endif()
  set(FLEET_CAN_FUZZ ${ok} CACHE INTERNAL "libFuzzer targets can be built")
  set(${out} ${ok} PARENT_SCOPE)
endfunction()

function(fleet_add_conformance_tests module)
  cmake_parse_arguments(C "" "SEED;RANDOM_KEYS;FUZZ_SECONDS" "CHECKS;LABELS" ${ARGN})
  if(NOT C_CHECKS)
    set(C_CHECKS exports flight roundtrip keys random_keys)
  endif()
  if(NOT C_SEED)
    set(C_SEED 0)
  endif()
  set(extra)
  if(C_RANDOM_KEYS)
    set(extra --random-keys ${C_RANDOM_KEYS})
  endif()
  fleet_conformance_command(cmd)
  foreach(check ${C_CHECKS})
    set(name ${module}.conformance.${check})
    add_test(NAME ${name} COMMAND ${cmd} --root ${FLEET_ROOT} --module ${module} --check ${check}
      --seed ${C_SEED} --replay ${CMAKE_CURRENT_BINARY_DIR}/fleet_tests/${name} ${extra})
    set_tests_properties(${name} PROPERTIES LABELS "conformance;${C_LABELS}")
  endforeach()
  fleet_can_fuzz(can_fuzz)
  if(can_fuzz AND EXISTS ${FLEET_CONFORMANCE_SOURCES}/fuzz_classes.cpp)
    if(NOT C_FUZZ_SECONDS)
      set(C_FUZZ_SECONDS 10)
    endif()
    set(fuzzer ${module}_conformance_fuzz)
    add_executable(${fuzzer} ${FLEET_CONFORMANCE_SOURCES}/fuzz_classes.cpp ${FLEET_CONFORMANCE_SOURCES}/classes.cpp)
    target_include_directories(${fuzzer} PRIVATE ${FLEET_CONFORMANCE_INCLUDES})
    target_compile_definitions(${fuzzer} PRIVATE FUZZ_ROOT="${FLEET_ROOT}" FUZZ_MODULE="${module}")
    target_compile_options(${fuzzer} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${fuzzer} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${fuzzer} PRIVATE fleet::host ${CMAKE_DL_LIBS})
    fleet_depend_on_root(${fuzzer})
    set(name ${module}.conformance.fuzz)
    add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} "-DCONFORMANCE=${cmd}" -DFUZZER=$<TARGET_FILE:${fuzzer}>
      -DROOT=${FLEET_ROOT} -DMODULE=${module} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/fleet_tests/${name}
      -DSECONDS=${C_FUZZ_SECONDS} -DSEED=${C_SEED} -P ${FLEET_FUZZ_RUN})
    set_tests_properties(${name} PROPERTIES LABELS "conformance;fuzz;${C_LABELS}")
  endif()
endfunction()

# The kit's Lua helpers: the installed tree's Script/lib, or this source tree's.
if(DEFINED FLEET_INSTALL_ROOT)
  set(FLEET_SCRIPT_LIB ${FLEET_INSTALL_ROOT}/Script/lib)
else()
  set(FLEET_SCRIPT_LIB ${CMAKE_CURRENT_LIST_DIR}/../Script/lib)
endif()

function(fleet_add_root)
  cmake_parse_arguments(R "" "TARGET;CONFIG;SCENARIOS;SCRIPT" "" ${ARGN})
  if(NOT R_TARGET)
    set(R_TARGET fleet_root)
  endif()
  foreach(part CONFIG SCENARIOS SCRIPT)
    if(NOT R_${part})
      string(TOLOWER ${part} lower)
      string(SUBSTRING ${lower} 0 1 first)
      string(TOUPPER ${first} first)
      string(SUBSTRING ${lower} 1 -1 rest)
      if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${first}${rest})
        set(R_${part} ${CMAKE_CURRENT_SOURCE_DIR}/${first}${rest})
      endif()
    elseif(NOT IS_ABSOLUTE ${R_${part}})
      set(R_${part} ${CMAKE_CURRENT_SOURCE_DIR}/${R_${part}})
    endif()
  endforeach()
  set(outputs)
  foreach(pair "Config|${R_CONFIG}" "Scenarios|${R_SCENARIOS}" "Script|${R_SCRIPT}" "Script/lib|${FLEET_SCRIPT_LIB}")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 into)
    list(LENGTH pair n)
    if(n LESS 2)
      continue()
    endif()
    list(GET pair 1 from)
    if(from STREQUAL "")
      continue()   # a folder the add-on does not have
    endif()
    if(NOT IS_DIRECTORY "${from}")
      message(FATAL_ERROR "fleet_add_root: ${from} is not a folder")
    endif()
    file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${from} ${from}/*)
    foreach(f ${files})
      set(target_file ${FLEET_ROOT}/${into}/${f})
      add_custom_command(OUTPUT ${target_file}
        COMMAND ${CMAKE_COMMAND} -E copy ${from}/${f} ${target_file}
        DEPENDS ${from}/${f} VERBATIM)
      list(APPEND outputs ${target_file})
    endforeach()
  endforeach()
  add_custom_target(${R_TARGET} ALL DEPENDS ${outputs} COMMENT "Laying out the host root ${FLEET_ROOT}")
  set_property(GLOBAL PROPERTY FLEET_ROOT_TARGET ${R_TARGET})
endfunction()

function(fleet_add_scenario_test name)
  cmake_parse_arguments(T "" "SCENARIO;SCRIPT;GOLDEN;TOLERANCES;TRACE_EVERY" "ARGS;LABELS" ${ARGN})
  if(NOT T_SCENARIO)
    message(FATAL_ERROR "fleet_add_scenario_test(${name}): no SCENARIO")
  endif()
  if(NOT T_TRACE_EVERY)
    set(T_TRACE_EVERY 10)
  endif()
  fleet_runner_command(cmd)
  set(work ${CMAKE_CURRENT_BINARY_DIR}/fleet_tests/${name})
  set(args --root ${FLEET_ROOT} --scenariox ${T_SCENARIO} --quiet --save ${work}/saved.scn
    --junit ${work}/junit.xml --replay ${work}/replay)
  if(T_SCRIPT)
    get_filename_component(script ${T_SCRIPT} ABSOLUTE)
    list(APPEND args --script ${script})
  endif()
  if(T_GOLDEN)
    get_filename_component(golden ${T_GOLDEN} ABSOLUTE)
    list(APPEND args --compare ${golden} --trace-every ${T_TRACE_EVERY})
    if(T_TOLERANCES)
      get_filename_component(tolerances ${T_TOLERANCES} ABSOLUTE)
      list(APPEND args --tolerances ${tolerances})
    endif()
  endif()
  add_test(NAME ${name} COMMAND ${cmd} ${args} ${T_ARGS})
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
  if(T_GOLDEN)
    add_custom_target(bless_${name} COMMAND ${cmd} ${args} ${T_ARGS} --bless
      COMMENT "Blessing ${golden}" VERBATIM)
    if(NOT TARGET fleet_bless)
      add_custom_target(fleet_bless)
    endif()
    add_dependencies(fleet_bless bless_${name})
    fleet_depend_on_root(bless_${name})
    if(TARGET fleet)
      get_target_property(imported fleet::fleet IMPORTED)
      if(NOT imported)
        add_dependencies(bless_${name} fleet)
      endif()
    endif()
  endif()
endfunction()

# GoogleTest for the target: Debian's libgtest-dev on the build machine; in a Windows cross
# build, GoogleTest from Debian's sources built by the cross compiler.
function(fleet_find_gtest)
  if(TARGET GTest::gtest_main)
    return()
  endif()
  if(CMAKE_CROSSCOMPILING AND WIN32)
    set(dir /usr/src/googletest)
    if(NOT EXISTS ${dir}/CMakeLists.txt)
      message(FATAL_ERROR "GoogleTest sources not found in ${dir}: apt-get install googletest")
    endif()
    set(BUILD_GMOCK OFF)
    set(INSTALL_GTEST OFF)
    set(BUILD_SHARED_LIBS OFF)
    add_subdirectory(${dir} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    if(NOT TARGET GTest::gtest_main)
      add_library(GTest::gtest ALIAS gtest)
      add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
  else()
    find_package(GTest REQUIRED)
    # find_package's targets are local to the directory that found them: make them seen by all.
    set_target_properties(GTest::gtest GTest::gtest_main PROPERTIES IMPORTED_GLOBAL TRUE)
  endif()
endfunction()

function(fleet_add_gtest name)
  cmake_parse_arguments(G "" "" "SOURCES;LIBRARIES;LABELS" ${ARGN})
  fleet_find_gtest()
  add_executable(${name} ${G_SOURCES})
  target_link_libraries(${name} PRIVATE fleet::host GTest::gtest_main ${G_LIBRARIES})
  target_compile_definitions(${name} PRIVATE FLEET_TEST_ROOT="${FLEET_ROOT}")
  if(WIN32)
    # Windows finds a program's DLLs beside it: the host DLL is copied there.
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:fleet::host> $<TARGET_FILE_DIR:${name}>
      VERBATIM)
  endif()
  fleet_depend_on_root(${name})
  include(GoogleTest)
  set(labels)
  if(G_LABELS)
    set(labels PROPERTIES LABELS "${G_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    ${labels})
endfunction()
