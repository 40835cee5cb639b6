#!/usr/bin/env bash
# Builds everything and runs every test.
#   ./test.sh           release build (build/), all tests
#   ./test.sh --asan    the same suite under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/)
#   ./test.sh --windows the modules as Windows DLLs (MinGW-w64, build-windows/), their export
#                       tables checked, and the suite under wine (docs/windows.md)
#   ./test.sh --fuzz [SECONDS]  every libFuzzer target (clang, ASan+UBSan, build-fuzz/) for
#                       SECONDS each (default 60), seeded from Scenarios/ and Config/
#   ./test.sh --soak [SECONDS]  the monkey soak of every class under ASan+UBSan (build-asan/)
#                       for SECONDS in all (default 240), with its frames and peak memory
#   ./test.sh --clang   the modules, host and runner built with clang (build-clang/), warnings as
#                       errors, with the plug-in contract and the scenario library flown, and the
#                       modules, the frame and the host checked as MSVC compiles them (tests/msvc)
# The release run also installs the build into a temporary prefix and builds and tests
# examples/addon against it (CTest test addon.kit).
set -euo pipefail
cd "$(dirname "$0")"
. tools/deps.sh
preset=default
case "${1:-}" in
  --asan) preset=asan ;;
  --windows) preset=windows ;;
  --fuzz)
    fleet_install_deps $FLEET_FUZZ_PACKAGES
    cmake --preset fuzz >/dev/null
    cmake --build --preset fuzz -j "$(nproc)"
    exec tools/fuzz.sh "${2:-60}" "$(nproc)" ;;
  --soak)
    fleet_install_deps
    cmake --preset asan >/dev/null
    cmake --build --preset asan -j "$(nproc)" --target fleet_soak
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      exec build-asan/bin/fleet_soak --seconds "${2:-240}" --seed "${FLEET_SOAK_SEED:-$RANDOM}" ;;
  --clang) preset=clang ;;
  "") ;;
  *) echo "usage: $0 [--asan|--windows|--clang|--fuzz [SECONDS]|--soak [SECONDS]]" >&2; exit 2 ;;
esac
if [ "$preset" = clang ]; then
  fleet_install_deps $FLEET_CLANG_PACKAGES
elif [ "$preset" = windows ]; then
  fleet_install_deps
  fleet_windows_deps build-windows
else
  fleet_install_deps $FLEET_BROWSER_PACKAGES
fi
jobs=$(nproc)
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
rc=0
ctest --preset "$preset" -j "$jobs" || rc=$?
# CTest names a skipped test without its reason: say why.
case "$preset" in default) build=build ;; *) build="build-$preset" ;; esac
tools/skipped_tests.sh "$build"
exit $rc
