# Runs a conformance check on a module with a planted fault: passes when the check fails and
# its output holds EXPECTED (a regular expression).
#   cmake "-DCOMMAND=program;args..." "-DEXPECTED=regex" -P check_planted.cmake
execute_process(COMMAND ${COMMAND} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
message(STATUS "exit: ${rc}\n${out}")
if(rc EQUAL 0)
  message(FATAL_ERROR "the check passed a module with a planted fault")
endif()
if(NOT out MATCHES "${EXPECTED}")
  message(FATAL_ERROR "the check failed, but not with the message expected: ${EXPECTED}")
endif()
