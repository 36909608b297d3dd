#!/usr/bin/env bash
# Random input for the Linux program on a private X display, with or without a window manager:
# random_input.py drives it for SECONDS from SEED and checks its invariants, then the window is
# closed and the program must end with exit code 0.
# Usage: random_linux.sh PATH/TO/Memrelease SEED SECONDS [none|openbox]
# With RANDOM_INPUT_LOG=FILE the events sent are kept in FILE (otherwise the last ones are shown
# on a failure only).
set -euo pipefail
here=$(dirname "$(realpath "$0")")
source "$here/../support/window.sh"

PROG=$(realpath -e "$1")
seed=$2
seconds=$3
wm=${4:-none}
[[ $wm == none || $wm == openbox ]] || fail "unknown window manager: $wm"
describe=${MEMRELEASE_DESCRIBE:-$(dirname "$PROG")/../tests/support/memrelease_describe}
[[ -x $describe ]] || fail "the window's exporter is not built ($describe): build the tree with its tests"
command -v xprop >/dev/null || skip "xprop (x11-utils) is not installed"
command -v import >/dev/null || skip "ImageMagick's import is not installed"

open_display "$wm"
start_program "$PROG"
xdotool windowfocus --sync "$MAIN_WIN"
watch_captions
events=${RANDOM_INPUT_LOG:-$TMPD/events.log}
status=0
/usr/bin/python3 "$here/random_input.py" --seed "$seed" --seconds "$seconds" --window "$MAIN_WIN" \
  --pid "$PROG_PID" --captions "$TMPD/captions" --wm "$wm" --log "$events" \
  --outcomes "$(printf '%q --outcomes' "$describe")" || status=$?
if ((status != 0)); then
  echo "    the last events sent (seed $seed, window manager $wm):"
  tail -25 "$events" | sed 's/^/      /'
  fail "random input, seed $seed"
fi
python3 "$here/../e2e/x11_close.py" "$MAIN_WIN"
check_clean_exit
