# Installs the build BUILD into WORK/prefix, builds EXAMPLE against it in WORK/build and runs its
# tests, then flies a scenario found only in the installed tree with the installed fleet.
#   cmake -DBUILD=... -DWORK=... -DEXAMPLE=... -DCONFIG=... -DCXX=... -DWERROR=ON|OFF -P check_addon.cmake
cmake_minimum_required(VERSION 3.20)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
  endif()
  message(STATUS "${what}: ok")
endfunction()

set(prefix ${WORK}/prefix)
file(REMOVE_RECURSE ${WORK})
set(config_args)
if(CONFIG)
  set(config_args --config ${CONFIG})
endif()
run("install into ${prefix}" ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix} ${config_args})

set(flags "-Wall -Wextra")
if(WERROR)
  string(APPEND flags " -Werror")
endif()
run("configure the example" ${CMAKE_COMMAND} -S ${EXAMPLE} -B ${WORK}/build -DCMAKE_PREFIX_PATH=${prefix}
  -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_CXX_FLAGS=${flags} -DCMAKE_BUILD_TYPE=${CONFIG})
run("build the example" ${CMAKE_COMMAND} --build ${WORK}/build -j 4)
run("test the example" ${CMAKE_CTEST_COMMAND} --test-dir ${WORK}/build --output-on-failure)

# The installed fleet uses its own tree, not the build's root it was made in: a scenario that
# only the installed tree holds is found without --root or FLEET_ROOT.
file(WRITE ${prefix}/Scenarios/installed_only.scn
  "BEGIN_SHIPS\nPad:spot_light\n  STATUS Orbiting Earth\n  RPOS 7000000 0 0\nEND\nEND_SHIPS\n")
run("the installed fleet flies its own tree" ${CMAKE_COMMAND} -E env --unset=FLEET_ROOT
  ${prefix}/bin/fleet --scenario installed_only --maxframes 3 --nosave)
