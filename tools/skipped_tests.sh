#!/usr/bin/env bash
# Prints each test that CTest skipped in its last run in BUILD, with the reason the test gave
# (GoogleTest's GTEST_SKIP message, or the line of a test's own output that says it skipped).
#   tools/skipped_tests.sh BUILD
log="${1:?usage: $0 BUILD}/Testing/Temporary/LastTest.log"
[ -f "$log" ] || exit 0
awk '
  /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); reason = ""; grab = 0; next }
  grab { reason = $0; grab = 0; next }
  /: Skipped$/ { grab = 1; next }
  /skipped/ && reason == "" && !/^Command: / { reason = $0 }
  /^Skip regular expression found/ { print "skipped: " name ": " (reason == "" ? "(the test gave no reason)" : reason) }
' "$log"
