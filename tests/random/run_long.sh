#!/usr/bin/env bash
# Random input by hand, for longer than the CI stage, from SEED (a new one when not given,
# printed), MINUTES per run:
#   a Linux tree (BUILD/app/Memrelease): one run per display setting, without a window manager
#     and under openbox;
#   a win64 tree (BUILD/app/windows/Memrelease.exe): one run of the Windows program under wine,
#     in the tree's prefix BUILD/wineprefix (the one its tests use).
# Usage: tests/random/run_long.sh [BUILD_DIR [MINUTES [SEED]]]   (default: build 10 new)
# The events sent go to /tmp/random-input-SEED-WM.log (WM: none, openbox or wine).
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
build=${1:-build}
minutes=${2:-10}
seed=${3:-$(($(od -An -N4 -tu4 /dev/urandom) % 1000000))}
echo "seed $seed, $minutes min per run"
if [[ -f $build/app/windows/Memrelease.exe ]]; then
  echo "-- the Windows program under wine"
  RANDOM_INPUT_LOG=/tmp/random-input-$seed-wine.log \
    bash tests/random/random_windows.sh "$build/app/windows/Memrelease.exe" "$(realpath "$build")/wineprefix" \
    "$seed" "$((minutes * 60))"
  exit
fi
[[ -x $build/app/Memrelease ]] || { echo "the program is not built ($build/app/Memrelease)" >&2; exit 1; }
failed=0
for wm in none openbox; do
  echo "-- window manager $wm"
  RANDOM_INPUT_LOG=/tmp/random-input-$seed-$wm.log \
    bash tests/random/random_linux.sh "$build/app/Memrelease" "$seed" "$((minutes * 60))" "$wm" ||
    failed=1
done
exit "$failed"
