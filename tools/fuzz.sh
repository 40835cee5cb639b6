#!/usr/bin/env bash
# Runs every libFuzzer target of build-fuzz/ (the "fuzz" preset) for SECONDS each, PARALLEL at a
# time, with seeds from Scenarios/ and Config/, and prints each target's runs and executions per
# second. Corpora grow in build-fuzz/corpus/; a finding is left as build-fuzz/findings/<target>/
# crash-* (or leak-*, timeout-*) and fails the run.
#   tools/fuzz.sh SECONDS [PARALLEL]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
parallel="${2:-$(nproc)}"
bin=build-fuzz/fuzz
seeds=build-fuzz/seeds
rm -rf "$seeds"
mkdir -p "$seeds"/scenario "$seeds"/config "$seeds"/inputbox build-fuzz/corpus build-fuzz/findings

# Seeds: every scenario; every class cfg; each class's blocks from the scenarios; typed texts.
find Scenarios -name '*.scn' | while read -r f; do cp "$f" "$seeds/scenario/$(echo "$f" | tr '/' '_')"; done
find Config -name '*.cfg' | while read -r f; do cp "$f" "$seeds/config/$(echo "$f" | tr '/' '_')"; done
declare -A class=([mq36]=mq36 [mq36_sm1]=mq36_sm1 [ev1]=mq36/ev1 [ev2]=mq36/ev2 [halyard]=halyard
                  [spot_light]=spot_light [tz49_east]=amber_kite/tz49_east [tz49_west]=amber_kite/tz49_west)
for short in "${!class[@]}"; do
  dir="$seeds/state_$short"
  mkdir -p "$dir"
  printf 'STATUS Orbiting Earth\nRPOS 7000000 0 0\nRVEL 0 0 0\nAROT 0 0 0\n' >"$dir/plain"
  find Scenarios -name '*.scn' | while read -r f; do
    awk -v cls="${class[$short]}" -v out="$dir/$(echo "$f" | tr '/' '_')" '
      /^[^ \t].*:/ { split($0, p, ":"); c = p[2]; sub(/[ \t\r]+$/, "", c); inside = (c == cls); n++; next }
      inside && /^END/ { inside = 0; next }
      inside { print > (out "_" n) }' "$f"
  done
done
# The astronauts are made by the carrier, so no scenario holds their blocks: lines as they save.
printf 'PAT 0.0000 0.0000 1.0000 0.0000 0.0000 0.5000 0.0000 0.0000 0.0000\nANM 0.5000 0.2000 0.0000 0.5000\nTCH 1 0\n' \
  >"$seeds/state_ev1/saved"
printf 'ANM 0.5000 0.2000 0.3000 0.5000\nTCH 1\n' >"$seeds/state_ev2/saved"
printf '\000Carrier 1' >"$seeds/inputbox/attach"
printf '\000EV1' >"$seeds/inputbox/attach_ev1"
printf '\001150' >"$seeds/inputbox/range"
printf '\00245' >"$seeds/inputbox/angle"

seed_dir() {
  case "$1" in
    fuzz_scenario) echo "$seeds/scenario" ;;
    fuzz_config) echo "$seeds/config" ;;
    fuzz_inputbox) echo "$seeds/inputbox" ;;
    fuzz_state_*) echo "$seeds/state_${1#fuzz_state_}" ;;
  esac
}

run_one() {
  local t="$1" corpus="build-fuzz/corpus/$1" findings="build-fuzz/findings/$1"
  mkdir -p "$corpus" "$findings"
  if "$bin/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
       -artifact_prefix="$findings/" "$corpus" "$(seed_dir "$t")" >"build-fuzz/findings/$t.log" 2>&1; then
    local runs eps rss
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build-fuzz/findings/$t.log")
    eps=$(sed -n 's/^stat::average_exec_per_sec: *//p' "build-fuzz/findings/$t.log")
    rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "build-fuzz/findings/$t.log")
    printf '%-22s %10s runs %8s exec/s %6s MB peak\n' "$t" "$runs" "$eps" "$rss"
  else
    echo "$t: FAILED (build-fuzz/findings/$t.log):"
    grep -m 20 -E 'ERROR|SUMMARY|runtime error|fuzz:' "build-fuzz/findings/$t.log" || tail -20 "build-fuzz/findings/$t.log"
    return 1
  fi
}
export -f run_one seed_dir
export bin seeds seconds

targets=$(cd "$bin" && ls fuzz_* | grep -v '\.')
echo "Fuzzing $(echo "$targets" | wc -w) targets for ${seconds} s each, ${parallel} at a time"
echo "$targets" | xargs -P "$parallel" -I{} bash -c 'run_one {}'
