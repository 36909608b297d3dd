#!/usr/bin/env bash
# The real program on a virtual X display, driven by xdotool as a person would drive it.
# Usage: e2e_linux.sh PATH/TO/memrelease [SCREENSHOT.png]
set -euo pipefail

binary=$(realpath "$1")
screenshot=${2:-}
here=$(dirname "$(realpath "$0")")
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
  [[ -f $work/app.log ]] && sed 's/^/  app: /' "$work/app.log" >&2
  exit 1
}
# wait_for, start_xvfb, window_geometry
source "$here/../../scripts/lib/xvfb.sh"

start_xvfb "$work" || fail "Xvfb did not start"
export QT_QPA_PLATFORM=xcb LANG=C.UTF-8

"$binary" >"$work/app.log" 2>&1 &
app_pid=$!
window=""
find_window() { window=$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | head -1); [[ -n $window ]]; }
wait_for 10 find_window || fail "no window appeared"
title() { xdotool getwindowname "$window"; }

echo "-- the window: place, size, caption"
geometry=$(window_geometry "$window")
# Without a window manager there is no frame: the client area is the outer size.
[[ $geometry == "288,243 401x247" ]] || fail "window at $geometry"
[[ $(title) == "記憶體釋放程式 KWL 板("*")" ]] || fail "caption: $(title)"
xprop -id "$window" _NET_WM_ICON | grep -q 'Icon (32 x 32)' || fail "no 32x32 icon on the window"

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
# Big enough to take a good part of a second, small enough for any machine running this.
available_mb=$(awk '/^MemAvailable:/ {print int($2 / 1024)}' /proc/meminfo)
amount=$((available_mb / 8 > 1000 ? 1000 : available_mb / 8))
((amount >= 16)) || amount=16
# The focus starts on the button; Tab selects the edit box's "0", typing replaces it.
xdotool key Tab
xdotool type --delay 20 "$amount"
xdotool key Tab Return
# The loop does not run during the release: the caption can only be seen now if setting it
# reached the X server at once.
seen_running=no
for ((i = 0; i < 3000; i++)); do
  case $(title) in
    "記憶體釋放中…") seen_running=yes ;;
    "記憶體釋完成!!") break ;;
  esac
done
wait_for 20 grep -q '"記憶體釋完成!!"' "$work/titles" || fail "no end caption: $(cat "$work/titles")"
grep -E '"記憶體釋(放中…|完成!!)"' "$work/titles" >"$work/order" || true
[[ $(head -1 "$work/order") == *'"記憶體釋放中…"'* ]] || fail "captions seen: $(cat "$work/titles")"
[[ $(title) == "記憶體釋完成!!" ]] || fail "caption after the release: $(title)"
if ((amount >= 256)); then
  [[ $seen_running == yes ]] || fail "\"記憶體釋放中…\" was not on screen while $amount MB were released"
else
  echo "(only $amount MB: too short to watch the caption during the release)"
fi

echo "-- Enter on the button again: the captions pass through both texts again"
: >"$work/titles"
kill "$spy_pid"; wait "$spy_pid" 2>/dev/null || true
xprop -id "$window" -spy _NET_WM_NAME >"$work/titles" 2>&1 &
spy_pid=$!
sleep 0.3
xdotool key Return
wait_for 20 grep -q '"記憶體釋放中…"' "$work/titles" || fail "second release: $(cat "$work/titles")"
wait_for 20 bash -c "[[ \$(xdotool getwindowname $window) == '記憶體釋完成!!' ]]" || fail "second end"

echo "-- abc: the report box titled Memrelease; OK closes it and the window goes on"
xdotool key Tab
xdotool type --delay 20 abc
xdotool key Tab Return
box=""
find_box() { box=$(xdotool search --onlyvisible --name '^Memrelease$' 2>/dev/null | head -1); [[ -n $box ]]; }
wait_for 10 find_box || fail "no report box"
xdotool windowfocus --sync "$box"
xdotool key Return
wait_for 10 bash -c "! xdotool search --onlyvisible --name '^Memrelease\$' >/dev/null 2>&1" ||
  fail "the box did not close"
kill -0 "$app_pid" || fail "the program ended with the box"

echo "-- closing the window ends the program with 0"
python3 "$here/x11_close.py" "$window"
for ((i = 0; i < 100; i++)); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "still running after the close request"
status=0
wait "$app_pid" || status=$?
app_pid=""
[[ $status -eq 0 ]] || fail "exit code $status"
echo "PASS"
