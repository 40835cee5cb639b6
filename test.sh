#!/usr/bin/env bash
# Builds everything and runs every test.
#   ./test.sh           release build (build/), all tests
#   ./test.sh --asan    the same suite under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/)
#   ./test.sh --windows the modules as Windows DLLs (MinGW-w64, build-windows/), their export
#                       tables checked, and the suite under wine (docs/windows.md)
set -euo pipefail
cd "$(dirname "$0")"
. tools/deps.sh
preset=default
case "${1:-}" in
  --asan) preset=asan ;;
  --windows) preset=windows ;;
  "") ;;
  *) echo "usage: $0 [--asan|--windows]" >&2; exit 2 ;;
esac
if [ "$preset" = windows ]; then
  fleet_install_deps
  fleet_windows_deps build-windows
else
  fleet_install_deps $FLEET_BROWSER_PACKAGES
fi
jobs=$(nproc)
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
ctest --preset "$preset" -j "$jobs"
