#!/usr/bin/env bash
# The real Windows program under wine on a virtual X display, driven by xdotool as a person would.
# Usage: e2e_windows.sh PATH/TO/Memrelease.exe WINEPREFIX [SCREENSHOT.png]
set -euo pipefail

exe=$(realpath "$1")
export WINEPREFIX=$2
screenshot=${3:-}
here=$(dirname "$(realpath "$0")")
runner=$here/../../cmake/wine64-run.sh
work=$(mktemp -d)
xvfb_pid="" app_pid="" spy_pid=""
cleanup() {
  for pid in $spy_pid $app_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# wait_for, start_xvfb, window_geometry
source "$here/../../scripts/lib/xvfb.sh"

start_xvfb "$work" || fail "Xvfb did not start"

"$runner" "$exe" >"$work/app.log" 2>&1 &
app_pid=$!
window=""
find_window() {
  window=$(xdotool search --onlyvisible --name '^記憶體釋放程式 KWL 板\(' 2>/dev/null | head -1)
  [[ -n $window ]]
}
wait_for 30 find_window || fail "no window appeared"
title() { xdotool getwindowname "$window"; }

echo "-- the window: place, size, caption, icon"
geometry=$(window_geometry "$window")
# Wine draws the frame itself here (no window manager): the X window is the outer size.
[[ $geometry == "288,243 401x247" ]] || fail "window at $geometry"
[[ $(title) == "記憶體釋放程式 KWL 板("*")" ]] || fail "caption: $(title)"
xprop -id "$window" _NET_WM_ICON | grep -q 'Icon (32 x 32)' || fail "no 32x32 MAINICON"

echo "-- the first tick replaces the placeholders; screenshot"
sleep 1.2
if [[ -n $screenshot ]]; then
  import -window "$window" "$screenshot" || fail "screenshot"
  echo "screenshot: $screenshot"
fi

echo "-- Tab, an amount, Tab, Enter: the caption reports the release while it runs"
xdotool windowfocus --sync "$window"
xprop -id "$window" -spy _NET_WM_NAME >"$work/titles" 2>&1 &
spy_pid=$!
sleep 0.3
# Under wine the block is ordinary Linux memory: keep it well inside what is available.
available_mb=$(awk '/^MemAvailable:/ {print int($2 / 1024)}' /proc/meminfo)
amount=$((available_mb / 8 > 1000 ? 1000 : available_mb / 8))
((amount >= 16)) || amount=16
# The focus starts on the button; Tab selects the edit box's "0", typing replaces it.
xdotool key Tab
xdotool type --delay 20 "$amount"
xdotool key Tab Return
wait_for 30 grep -q '"記憶體釋完成!!"' "$work/titles" || fail "no end caption: $(cat "$work/titles")"
grep -E '"記憶體釋(放中…|完成!!)"' "$work/titles" >"$work/order" || true
[[ $(head -1 "$work/order") == *'"記憶體釋放中…"'* ]] || fail "captions seen: $(cat "$work/titles")"
[[ $(title) == "記憶體釋完成!!" ]] || fail "caption after the release: $(title)"

echo "-- abc: the report box titled Memrelease; Enter closes it and the window goes on"
xdotool key Tab
xdotool type --delay 20 abc
xdotool key Tab Return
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
status=0
for ((i = 0; i < 100; i++)); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end"
wait "$app_pid" || status=$?
app_pid=""
((status == 0)) || fail "exit code $status"
echo "e2e_windows: passed"
