#!/usr/bin/env bash
# Random input on the real Linux program under Xvfb: about 2 minutes, in three runs of 40 s, two
# with fixed seeds (one without a window manager, one under openbox) and one with a new seed each
# time, printed so that a failing run can be replayed:
#   bash tests/random/random_linux.sh build/app/Memrelease SEED 40 none|openbox
# Longer runs by hand: tests/random/run_long.sh.
#   55-random-input.sh [BUILD_DIR]   (default: build, the plain build of scripts/test.sh)
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
build=${1:-build}
kSeconds=40
kLimitSeconds=150 # per run: its 40 s, the start-up, the warm-up and the final checks

source scripts/lib/bounded.sh
require_built "random input" "$build/app/Memrelease"
new_seed "random input"
runs=("11 none" "12 openbox" "$new_seed $([[ $((new_seed % 2)) == 0 ]] && echo none || echo openbox)")

for run in "${runs[@]}"; do
  read -r seed wm <<<"$run"
  echo "-- seed $seed, window manager $wm, $kSeconds s"
  run_bounded "$kLimitSeconds" "replay: seed $seed, $wm" \
    bash tests/random/random_linux.sh "$build/app/Memrelease" "$seed" "$kSeconds" "$wm"
done
stage_verdict "random input" run
