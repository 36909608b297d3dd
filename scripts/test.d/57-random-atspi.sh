#!/usr/bin/env bash
# Random AT-SPI queries on the real Linux program under Xvfb, as assistive technology asks them
# (tests/random/random_atspi.py): two fixed seeds briefly, then about a minute with a new seed each
# time, printed so that a failing run can be replayed:
#   bash tests/random/atspi_linux.sh build/app/Memrelease SEED SECONDS
# Longer runs by hand: the same with SECONDS=600 (RANDOM_ATSPI_LOG=FILE keeps every call).
# Then the program under Orca, the screen reader (tests/e2e/orca_linux.sh).
#   57-random-atspi.sh [BUILD_DIR]   (default: build, the plain build of scripts/test.sh)
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
build=${1:-build}
kFixedSeconds=15
kNewSeconds=60
kSlackSeconds=60 # per run: start-up, warm-up, the final release and checks

source scripts/lib/bounded.sh
require_built "random AT-SPI" "$build/app/Memrelease"
new_seed "random AT-SPI"
runs=("1 $kFixedSeconds" "2 $kFixedSeconds" "$new_seed $kNewSeconds")

for run in "${runs[@]}"; do
  read -r seed seconds <<<"$run"
  echo "-- seed $seed, $seconds s"
  replay="bash tests/random/atspi_linux.sh $build/app/Memrelease $seed $seconds"
  run_bounded "$((seconds + kSlackSeconds))" "replay: $replay" \
    bash tests/random/atspi_linux.sh "$build/app/Memrelease" "$seed" "$seconds"
done
echo "-- Orca's session"
run_bounded 150 "" bash tests/e2e/orca_linux.sh "$build/app/Memrelease"
stage_verdict "random AT-SPI and Orca" run
