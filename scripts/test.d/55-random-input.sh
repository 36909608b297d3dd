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

if [[ ! -x $build/app/Memrelease ]]; then
  echo "random input: FAILED: the program is not built ($build/app/Memrelease)" >&2
  exit 1
fi

newSeed=$(($(od -An -N4 -tu4 /dev/urandom) % 1000000))
echo "random input: new seed this run: $newSeed"
runs=("11 none" "12 openbox" "$newSeed $([[ $((newSeed % 2)) == 0 ]] && echo none || echo openbox)")

passed=0 failed=0 skipped=0
for run in "${runs[@]}"; do
  read -r seed wm <<<"$run"
  echo "-- seed $seed, window manager $wm, $kSeconds s"
  start=$SECONDS
  timeout --kill-after=15 "$kLimitSeconds" \
    bash tests/random/random_linux.sh "$build/app/Memrelease" "$seed" "$kSeconds" "$wm"
  status=$?
  case $status in
    0)
      echo "   passed ($((SECONDS - start)) s)"
      passed=$((passed + 1))
      ;;
    77)
      echo "   skipped"
      skipped=$((skipped + 1))
      ;;
    124 | 137)
      echo "   FAILED: stopped after $kLimitSeconds s (replay: seed $seed, $wm)"
      failed=$((failed + 1))
      ;;
    *)
      echo "   FAILED (exit $status; replay: seed $seed, $wm)"
      failed=$((failed + 1))
      ;;
  esac
done
echo "random input: $passed passed, $failed failed, $skipped skipped"
((passed > 0)) || { echo "random input: FAILED: every run was skipped" >&2; exit 1; }
((failed == 0))
