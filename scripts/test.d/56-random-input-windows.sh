#!/usr/bin/env bash
# Random input on the Windows program (the win64 build of stage 30-windows) under wine on Xvfb:
# about 2 minutes, in three runs of 20 s, two with fixed seeds and one with a new seed each time,
# printed so that a failing run can be replayed:
#   bash tests/random/random_windows.sh build-win64/app/windows/Memrelease.exe \
#     "$PWD/build-win64/wineprefix" SEED 20
# Longer runs by hand: tests/random/run_long.sh build-win64 [MINUTES [SEED]].
#   56-random-input-windows.sh [BUILD_DIR]   (default: build-win64)
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
build=${1:-build-win64}
kSeconds=20
kLimitSeconds=120 # per run: its 20 s, wine's start-up, the warm-up and the final checks

source scripts/lib/bounded.sh
for built in "$build/app/windows/Memrelease.exe" "$build/tests/support/memrelease_probe.exe"; do
  require_built "random input (Windows)" "$built" "stage 30-windows builds it"
done
# The prefix of the tree's own tests, made by stage 30-windows; made here if it is not (the
# program's start waits for its window for 30 s only, less than making a prefix may take).
prefix=$(realpath "$build")/wineprefix
if [[ ! -f $prefix/.memrelease-prefix-ready ]]; then
  bash tests/support/wine64-run.sh --prefix "$prefix" "$build/tests/support/memrelease_probe.exe" \
    >/dev/null 2>&1
  [[ -f $prefix/.memrelease-prefix-ready ]] || {
    echo "random input (Windows): FAILED: the wine prefix $prefix could not be made" >&2
    exit 1
  }
fi

new_seed "random input (Windows)"
for seed in 21 22 "$new_seed"; do
  echo "-- seed $seed, wine, $kSeconds s"
  run_bounded "$kLimitSeconds" "replay: seed $seed" \
    bash tests/random/random_windows.sh "$build/app/windows/Memrelease.exe" "$prefix" "$seed" \
    "$kSeconds"
done
stage_verdict "random input (Windows)" run
