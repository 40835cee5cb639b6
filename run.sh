#!/usr/bin/env bash
# Builds the modules and the host, then flies a sample scenario headless and saves it.
set -euo pipefail
cd "$(dirname "$0")"
. tools/deps.sh
fleet_install_deps
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
scenario="${1:-mq36/tank_drift_mq1}"
mkdir -p out
build/bin/fleet --scenario "$scenario" --maxsimtime 60 --save out/run.scn
echo "Saved scenario: $(pwd)/out/run.scn"
