# Builds the module pad_beacon of the source tree SOURCE against the simulator SDK folder SDK
# (FLEET_ORBITER_SDK) in WORK, then checks that its source was compiled with SDK/include and
# without the tree's own common/ headers, and that the DLL exports the four entry points and
# imports the host interface from HOST (check_exports.cmake).
#   cmake -DSOURCE=... -DSDK=... -DWORK=... -DTOOLCHAIN=... -DOBJDUMP=... -DHOST=... -DCHECK_EXPORTS=... -P check_sdk.cmake
cmake_minimum_required(VERSION 3.20)

include(${CMAKE_CURRENT_LIST_DIR}/../support/run_step.cmake)

run("configure against ${SDK}" ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK} -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}
  -DFLEET_ORBITER_SDK=${SDK} -DFLEET_WERROR=ON -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)
run("build pad_beacon" ${CMAKE_COMMAND} --build ${WORK} --target pad_beacon -j 2)

file(READ ${WORK}/compile_commands.json commands)
string(JSON count LENGTH "${commands}")
set(command "")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON file GET "${commands}" ${i} file)
  if(file MATCHES "/pad_beacon/pad_beacon\\.cpp$")
    string(JSON command GET "${commands}" ${i} command)
    string(JSON directory GET "${commands}" ${i} directory)
  endif()
endforeach()
if(NOT command)
  message(FATAL_ERROR "no compile command for pad_beacon.cpp in ${WORK}/compile_commands.json")
endif()
# The include options may sit in a response file (@file, relative to the command's folder).
while(command MATCHES "@([^ ]+\\.rsp)")
  set(rsp ${CMAKE_MATCH_1})
  file(READ ${directory}/${rsp} options)
  string(REGEX REPLACE "[\r\n]+" " " options "${options}")
  string(REPLACE "@${rsp}" "${options}" command "${command}")
endwhile()
string(REPLACE "\"" "" command "${command}")
if(NOT command MATCHES "[-]isystem ${SDK}/include( |$)")
  message(FATAL_ERROR "pad_beacon.cpp is not compiled with ${SDK}/include:\n${command}")
endif()
if(command MATCHES "-I${SOURCE}/common( |$)")
  message(FATAL_ERROR "pad_beacon.cpp is compiled with the tree's own ${SOURCE}/common:\n${command}")
endif()

run("export table" ${CMAKE_COMMAND} -DOBJDUMP=${OBJDUMP} -DDLL=${WORK}/root/Modules/pad_beacon.dll
  -DEXPORTS=ovcInit,ovcExit,ModuleDate,GetModuleVersion -DHOST=${HOST} -P ${CHECK_EXPORTS})
message(STATUS "pad_beacon built against ${SDK}: ${command}")
