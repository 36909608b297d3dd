#!/usr/bin/env bash
# Random input by hand, for longer than the CI stage: one run per display setting (without a
# window manager, under openbox) of MINUTES each, from SEED (a new one when not given, printed).
# Usage: tests/random/run_long.sh [BUILD_DIR [MINUTES [SEED]]]   (default: build 10 new)
# The events sent go to /tmp/random-input-SEED-WM.log.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
build=${1:-build}
minutes=${2:-10}
seed=${3:-$(($(od -An -N4 -tu4 /dev/urandom) % 1000000))}
[[ -x $build/app/Memrelease ]] || { echo "the program is not built ($build/app/Memrelease)" >&2; exit 1; }
echo "seed $seed, $minutes min per run"
failed=0
for wm in none openbox; do
  echo "-- window manager $wm"
  RANDOM_INPUT_LOG=/tmp/random-input-$seed-$wm.log \
    bash tests/random/random_linux.sh "$build/app/Memrelease" "$seed" "$((minutes * 60))" "$wm" ||
    failed=1
done
exit "$failed"
