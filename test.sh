#!/usr/bin/env bash
# Builds everything and runs every test.
#   ./test.sh           release build (build/), all tests
#   ./test.sh --asan    the same suite under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/)
set -euo pipefail
cd "$(dirname "$0")"
. tools/deps.sh
preset=default
case "${1:-}" in
  --asan) preset=asan ;;
  "") ;;
  *) echo "usage: $0 [--asan]" >&2; exit 2 ;;
esac
fleet_install_deps
jobs=$(nproc)
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
ctest --preset "$preset" -j "$jobs"
