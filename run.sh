#!/usr/bin/env bash
# Builds the modules, the host and the runner (not the tests), then flies the servicing sequence
# headless: the carrier sends out EV1, which carries a tank to the imaging satellite, opens a
# hatch and ends its EVA.
# Writes the saved scenario, a per-frame trace, pictures and the run report (one HTML file)
# into out/.
#   ./run.sh [SCENARIO]          fly it headless and write the records
#   ./run.sh --serve [SCENARIO]  fly it live in the browser instead (fleet serve): prints the
#                                address to open; Ctrl+C stops and saves it in out/
set -euo pipefail
cd "$(dirname "$0")"
. tools/deps.sh
fleet_install_deps
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target flight
serve=0
if [ "${1:-}" = --serve ]; then
  serve=1
  shift
fi
scenario="${1:-library/servicing}"
name="$(basename "$scenario" .scn)"
mkdir -p out
if [ "$serve" = 1 ]; then
  exec build/bin/fleet serve "$scenario" --out out
fi
build/bin/fleet --scenariox "$scenario" --save "out/$name.scn" --trace "out/$name.csv" \
  --hud "out/$name-hud" --timeline "out/$name-timeline.svg" --scene "out/$name-scene" --report "out/$name.html"
echo
echo "Saved scenario: $(pwd)/out/$name.scn"
echo "Trace:          $(pwd)/out/$name.csv"
echo "HUD pictures:   $(pwd)/out/$name-hud/"
echo "Timeline:       $(pwd)/out/$name-timeline.svg"
echo "Scene pictures: $(pwd)/out/$name-scene/"
echo "Report:         $(pwd)/out/$name.html   (open it in a browser)"
