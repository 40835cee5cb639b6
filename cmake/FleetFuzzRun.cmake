# The conformance suite's fuzz test of one module: seeds from the root's scenarios
# (fleet_conformance --seeds), then the module's libFuzzer target for SECONDS. A finding fails
# the test and is left in WORK as crash-* (or leak-*, timeout-*), with the command that replays it.
#   cmake -DCONFORMANCE="cmd;..." -DFUZZER=... -DROOT=... -DMODULE=... -DWORK=... -DSECONDS=... -DSEED=...
#         -P FleetFuzzRun.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/seeds ${WORK}/corpus)
execute_process(COMMAND ${CONFORMANCE} --root ${ROOT} --module ${MODULE} --seeds ${WORK}/seeds RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "no seeds for ${MODULE}")
endif()
set(fuzz ${FUZZER} ${WORK}/corpus ${WORK}/seeds -max_total_time=${SECONDS} -seed=${SEED}
  -artifact_prefix=${WORK}/ -print_final_stats=1)
execute_process(COMMAND ${fuzz} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  file(GLOB found ${WORK}/crash-* ${WORK}/leak-* ${WORK}/timeout-* ${WORK}/oom-*)
  string(REPLACE ";" " " replay "${FUZZER} ${found}")
  file(WRITE ${WORK}/command.sh "#!/bin/sh\n# Replays the finding.\nexec ${replay}\n")
  message(FATAL_ERROR "${out}\n${MODULE}.conformance.fuzz: a finding (${found}); replay: sh ${WORK}/command.sh")
endif()
string(REGEX MATCH "stat::number_of_executed_units: *[0-9]+" runs "${out}")
message(STATUS "${MODULE}.conformance.fuzz: no finding in ${SECONDS} s (${runs})")
