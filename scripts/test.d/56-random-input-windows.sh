#!/usr/bin/env bash
# Random input on the Windows programs (the win64 and win32 builds of stage 30-windows) under wine
# on Xvfb: the x86_64 one in three runs of 20 s, the i686 one under 32-bit wine in three of 10 s,
# each with two fixed seeds and one new seed each time, printed so that a failing run can be
# replayed; about 3 minutes:
#   bash tests/random/random_windows.sh build-win64/app/windows/Memrelease.exe \
#     "$PWD/build-win64/wineprefix" SEED 20
# Where the kernel runs no 32-bit code the i686 runs happen in the VM stage's win32 guest
# (60-vm.sh, with the same fixed seeds and one new one); where 32-bit wine is missing otherwise,
# they are skipped with the reason (under CI that fails). Longer runs by hand: tests/random/run_long.sh build-win64 [MINUTES [SEED]].
#   56-random-input-windows.sh [BUILD_DIR]   (default: both, build-win64 and build-win32)
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
kLimitSeconds=120 # per run: its seconds, wine's start-up, the warm-up and the final checks

source scripts/lib/bounded.sh
source scripts/lib/wine32.sh
if (($# > 0)); then builds=("$1"); else builds=(build-win64 build-win32); fi

new_seed "random input (Windows)"
for build in "${builds[@]}"; do
  seconds=20
  if [[ $(basename "$build") == build-win32 ]]; then
    seconds=10 # the same program's code, so a shorter look
    if wine32_kernel_refuses; then
      echo "-- $build: runs in the VM stage's win32 guest (60-vm.sh): this kernel runs no 32-bit code"
      continue
    elif why=$(wine32_missing); then
      echo "-- $build: SKIPPED: $why"
      run_bounded 5 "" bash -c "exit 77" # counted as skipped, or failed under CI
      continue
    fi
  fi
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
  for seed in 21 22 "$new_seed"; do
    echo "-- $build: seed $seed, wine, $seconds s"
    run_bounded "$kLimitSeconds" "replay: seed $seed" \
      bash tests/random/random_windows.sh "$build/app/windows/Memrelease.exe" "$prefix" "$seed" \
      "$seconds"
  done
done
stage_verdict "random input (Windows)" run
