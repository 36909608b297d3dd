#!/usr/bin/env bash
# Random AT-SPI queries on the Linux program under Xvfb, with a private session bus and its
# accessibility bus switched on as a screen reader switches it on: random_atspi.py asks for SECONDS
# from SEED and checks its invariants, then the window is closed and the program must end with
# exit code 0.
# Usage: atspi_linux.sh PATH/TO/Memrelease SEED SECONDS
# With RANDOM_ATSPI_LOG=FILE every call and key is kept in FILE (otherwise the last ones are shown
# on a failure only).
set -euo pipefail
here=$(dirname "$(realpath "$0")")

source "$here/../support/private_bus.sh"
on_private_bus "$0" "$@"

source "$here/../support/window.sh"
PROG=$(realpath -e "$1")
seed=$2
seconds=$3
need_atspi
command -v xprop >/dev/null || skip "xprop (x11-utils) is not installed"

open_display
enable_accessibility_bus
start_program "$PROG"
xdotool windowfocus --sync "$MAIN_WIN"
watch_captions
calls=${RANDOM_ATSPI_LOG:-$TMPD/calls.log}
status=0
/usr/bin/python3 "$here/random_atspi.py" --seed "$seed" --seconds "$seconds" --pid "$PROG_PID" \
  --captions "$TMPD/captions" --log "$calls" || status=$?
if ((status != 0)); then
  echo "    the last calls (seed $seed):"
  tail -25 "$calls" | sed 's/^/      /'
  fail "random AT-SPI queries, seed $seed"
fi
python3 "$here/../e2e/x11_close.py" "$MAIN_WIN"
check_clean_exit
