# Installs the build BUILD into WORK/prefix, builds EXAMPLE against it in WORK/build and tests
# it, then flies a scenario found only in the installed tree with the installed fleet. MODULE is
# the example's module (its export table is checked in the Windows build), EXTRA_EXPORTS (a,b)
# what it exports beside the four entry points.
#   cmake -DBUILD=... -DWORK=... -DEXAMPLE=... -DMODULE=... [-DEXTRA_EXPORTS=...] -DCONFIG=... -DCXX=... -DWERROR=ON|OFF
#         [-DWINE_RUN=cmake/wine-run.sh -DWINE_PREFIX=... -DOBJDUMP=... -DCHECK_EXPORTS=...]
#         -P check_addon.cmake
# With WINE_RUN (the Windows build) the example is built with the toolchain file of the installed
# package (its GoogleTest with GoogleTest built for Windows), its module's export table is
# checked, and its tests run under wine through the kit's emulator.
cmake_minimum_required(VERSION 3.20)

include(${CMAKE_CURRENT_LIST_DIR}/../support/run_step.cmake)

set(prefix ${WORK}/prefix)
set(package ${prefix}/lib/cmake/fleet)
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
set(root ${WORK}/build/root)
if(WINE_RUN)
  # The example's tests run through the kit's emulator, here in this build's own wine prefix.
  set(fleet ${WINE_RUN} ${WINE_PREFIX} ${prefix}/bin/fleet.exe)
  run("configure the example" ${CMAKE_COMMAND} -S ${EXAMPLE} -B ${WORK}/build
    -DCMAKE_TOOLCHAIN_FILE=${package}/toolchain-mingw64.cmake -Dfleet_DIR=${package}
    "-DCMAKE_CROSSCOMPILING_EMULATOR=${package}/wine-run.sh\;${WINE_PREFIX}"
    -DCMAKE_CXX_FLAGS=${flags} -DCMAKE_BUILD_TYPE=${CONFIG})
  run("build the example" ${CMAKE_COMMAND} --build ${WORK}/build -j 4)
  set(exports ovcInit,ovcExit,ModuleDate,GetModuleVersion)
  if(EXTRA_EXPORTS)
    string(APPEND exports ",${EXTRA_EXPORTS}")
  endif()
  run("the module's export table" ${CMAKE_COMMAND} -DOBJDUMP=${OBJDUMP} -DDLL=${root}/Modules/${MODULE}.dll
    -DEXPORTS=${exports} -DHOST=fleethost.dll -P ${CHECK_EXPORTS})
  run("test the example under wine" ${CMAKE_CTEST_COMMAND} --test-dir ${WORK}/build --output-on-failure)
else()
  set(fleet ${prefix}/bin/fleet)
  run("configure the example" ${CMAKE_COMMAND} -S ${EXAMPLE} -B ${WORK}/build -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_CXX_FLAGS=${flags} -DCMAKE_BUILD_TYPE=${CONFIG})
  run("build the example" ${CMAKE_COMMAND} --build ${WORK}/build -j 4)
  run("test the example" ${CMAKE_CTEST_COMMAND} --test-dir ${WORK}/build --output-on-failure)
endif()

# The installed fleet uses its own tree, not the build's root it was made in: a scenario that
# only the installed tree holds is found without --root or FLEET_ROOT.
file(WRITE ${prefix}/Scenarios/installed_only.scn
  "BEGIN_SHIPS\nPad:spot_light\n  STATUS Orbiting Earth\n  RPOS 7000000 0 0\nEND\nEND_SHIPS\n")
run("the installed fleet flies its own tree" ${CMAKE_COMMAND} -E env --unset=FLEET_ROOT
  ${fleet} --scenario installed_only --maxframes 3 --nosave)
