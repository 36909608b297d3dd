#!/usr/bin/env bash
# The real Windows program under wine on a virtual X display, driven by xdotool as a person would.
# Usage: e2e_windows.sh PATH/TO/Memrelease.exe WINEPREFIX [SCREENSHOT.png]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
source "$here/../support/window.sh"

PROG=$(realpath -e "$1")
export WINEPREFIX=$2
screenshot=${3:-}

open_display
# The runner runs the .exe under wine to its end; the exit code is the program's.
start_program "$here/../support/wine64-run.sh" "$PROG"

echo "-- the window: place, size, caption, icon (the MAINICON)"
# Wine draws the frame itself here (no window manager): the X window is the outer size.
check_main_window

echo "-- the first tick replaces the placeholders; screenshot"
screenshot_after_first_tick "$screenshot"

echo "-- Tab, an amount, Tab, Enter: the caption reports the release while it runs"
watch_captions
pick_amount
release "$AMOUNT"
check_release_captions 60

echo "-- abc: the report box titled Memrelease; Enter closes it and the window goes on"
release abc
wait_for 10 eval '[[ -n $(report_boxes) ]]' || fail "no report box"
[[ -n $screenshot ]] && import -window root "${screenshot%.png}-report.png"
close_report
[[ $(title) == "$RELEASED_CAPTION" ]] || fail "caption after the report: $(title)"

echo "-- Alt+F4 closes the window and ends the program with exit code 0"
xdotool windowfocus --sync "$MAIN_WIN"
xdotool key alt+F4
check_clean_exit
echo "e2e_windows: passed"
