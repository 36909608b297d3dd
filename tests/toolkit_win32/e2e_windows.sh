#!/usr/bin/env bash
# The real Windows program under wine on a virtual X display, driven by xdotool as a person would.
# Usage: e2e_windows.sh PATH/TO/Memrelease.exe WINEPREFIX [SCREENSHOT.png]
set -euo pipefail

exe=$(realpath -e "$1")
export WINEPREFIX=$2
screenshot=${3:-}
here=$(dirname "$(realpath "$0")")
runner=$here/../../cmake/wine64-run.sh
work=$(mktemp -d)
xvfb_pid="" app_pid="" spy_pid="" window=""
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# wait_for, start_xvfb, window_geometry; the steps shared with the Linux program's script
source "$here/../../scripts/lib/xvfb.sh"
source "$here/../e2e/lib.sh"
trap e2e_cleanup EXIT

start_xvfb "$work" || fail "Xvfb did not start"

"$runner" "$exe" >"$work/app.log" 2>&1 &
app_pid=$!
find_window() {
  window=$(xdotool search --onlyvisible --name '^記憶體釋放程式 KWL 板\(' 2>/dev/null | head -1)
  [[ -n $window ]]
}
wait_for 30 find_window || fail "no window appeared"

echo "-- the window: place, size, caption, icon (the MAINICON)"
# Wine draws the frame itself here (no window manager): the X window is the outer size.
check_main_window

echo "-- the first tick replaces the placeholders; screenshot"
screenshot_after_first_tick "$screenshot"

echo "-- Tab, an amount, Tab, Enter: the caption reports the release while it runs"
xdotool windowfocus --sync "$window"
watch_captions
pick_amount
type_and_press "$amount"
check_release_captions 60

echo "-- abc: the report box titled Memrelease; Enter closes it and the window goes on"
type_and_press abc
# Windows titled Memrelease: the box, and the application window of no size (the task-bar entry).
boxes() {
  local id
  for id in $(xdotool search --onlyvisible --name '^Memrelease$' 2>/dev/null); do
    (($(xwininfo -id "$id" | awk '/Width:/ {print $2}') > 50)) && echo "$id"
  done
  return 0
}
box=""
find_box() { box=$(boxes | head -1); [[ -n $box ]]; }
wait_for 10 find_box || fail "no report box"
[[ -n $screenshot ]] && import -window root "${screenshot%.png}-report.png"
xdotool windowfocus --sync "$box" 2>/dev/null || true
xdotool key Return
gone() { [[ -z $(boxes) ]]; }
wait_for 10 gone || fail "the report box did not close"
[[ $(title) == "記憶體釋完成!!" ]] || fail "caption after the report: $(title)"

echo "-- Alt+F4 closes the window and ends the program with exit code 0"
xdotool windowfocus --sync "$window"
xdotool key alt+F4
check_clean_exit
echo "e2e_windows: passed"
