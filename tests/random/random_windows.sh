#!/usr/bin/env bash
# Random input for a Windows program (the win64 or win32 build) under wine on a private X display
# without a window manager (wine draws the frame): random_input.py --backend win32 drives it for SECONDS
# from SEED and checks its invariants; then Alt+F4 closes the window, the program must end with
# exit code 0 and no process of it may stay behind.
# Usage: random_windows.sh PATH/TO/Memrelease.exe WINEPREFIX SEED SECONDS
# The probe (memrelease_probe.exe, which reads what X11 cannot show and sends WM_DPICHANGED) is
# taken from the same build tree, or from MEMRELEASE_PROBE. With RANDOM_INPUT_LOG=FILE the events
# sent are kept in FILE (otherwise the last ones are shown on a failure only).
set -euo pipefail
here=$(dirname "$(realpath "$0")")
source "$here/../support/window.sh"

PROG=$(realpath -e "$1")
export WINEPREFIX=$2
seed=$3
seconds=$4
probe=${MEMRELEASE_PROBE:-$(dirname "$PROG")/../../tests/support/memrelease_probe.exe}
[[ -f $probe ]] || fail "the probe is not built ($probe): build the tree with its tests"
# The window's facts and what a click does with a text are portable: the native build's exporter
# answers for the Windows program too, without a wine process per question.
describe=${MEMRELEASE_DESCRIBE:-$REPO_DIR/build/tests/support/memrelease_describe}
[[ -x $describe ]] || fail "the window's exporter is not built ($describe): build the default tree with its tests"
command -v xprop >/dev/null || skip "xprop (x11-utils) is not installed"
command -v import >/dev/null || skip "ImageMagick's import is not installed"

open_display
# The runner runs the .exe under wine to its end; the exit code is the program's.
start_program "$here/../support/wine64-run.sh" "$PROG"
xdotool windowfocus --sync "$MAIN_WIN"
watch_captions
events=${RANDOM_INPUT_LOG:-$TMPD/events.log}
status=0
/usr/bin/python3 "$here/random_input.py" --backend win32 \
  --probe "$(printf '%q %q' "$here/../support/wine64-run.sh" "$(realpath "$probe")")" --seed "$seed" \
  --seconds "$seconds" --window "$MAIN_WIN" --pid "$PROG_PID" --captions "$TMPD/captions" \
  --log "$events" --outcomes "$(printf '%q --outcomes' "$describe")" || status=$?
if ((status != 0)); then
  [[ -n ${RANDOM_INPUT_LOG:-} ]] && import -window root "${RANDOM_INPUT_LOG%.log}.png" 2>/dev/null
  echo "    the last events sent (seed $seed, win32 under wine):"
  tail -25 "$events" | sed 's/^/      /'
  fail "random input, seed $seed"
fi
xdotool windowfocus --sync "$MAIN_WIN"
xdotool key alt+F4
check_clean_exit
# The program's process ends with it: no wine process of it stays behind (the wine server and
# its services stay for a minute by design, see wine64-run.sh).
_program_left() {
  local f first
  for f in /proc/[0-9]*/cmdline; do
    first=$(tr '\0' '\n' 2>/dev/null <"$f" | head -1) || continue
    [[ $first == "$PROG" ]] && return 0
  done
  return 1
}
wait_for 5 eval '! _program_left' || fail "a process of $PROG stayed behind after the exit"
