#!/usr/bin/env bash
# The real program on a virtual X display, driven by xdotool as a person would drive it.
# Usage: e2e_linux.sh PATH/TO/memrelease [SCREENSHOT.png]
set -euo pipefail

binary=$(realpath -e "$1")
screenshot=${2:-}
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
xvfb_pid="" app_pid="" spy_pid="" window=""
fail() {
  echo "FAIL: $*" >&2
  [[ -f $work/app.log ]] && sed 's/^/  app: /' "$work/app.log" >&2
  exit 1
}
# wait_for, start_xvfb, window_geometry; the steps shared with the Windows program's script
source "$here/../../scripts/lib/xvfb.sh"
source "$here/lib.sh"
trap e2e_cleanup EXIT

start_xvfb "$work" || fail "Xvfb did not start"
export QT_QPA_PLATFORM=xcb LANG=C.UTF-8

"$binary" >"$work/app.log" 2>&1 &
app_pid=$!
find_window() { window=$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | head -1); [[ -n $window ]]; }
wait_for 10 find_window || fail "no window appeared"

echo "-- the window: place, size, caption, icon"
# Without a window manager there is no frame: the client area is the outer size.
check_main_window

echo "-- the first tick replaces the placeholders; screenshot"
screenshot_after_first_tick "$screenshot"

echo "-- Tab, an amount, Tab, Enter: the caption reports the release while it runs"
xdotool windowfocus --sync "$window"
watch_captions
pick_amount
type_and_press "$amount"
# The loop does not run during the release: the caption can only be seen now if setting it
# reached the X server at once.
seen_running=no
for ((i = 0; i < 3000; i++)); do
  case $(title) in
    "記憶體釋放中…") seen_running=yes ;;
    "記憶體釋完成!!") break ;;
  esac
done
check_release_captions 60
if ((amount >= 256)); then
  [[ $seen_running == yes ]] || fail "\"記憶體釋放中…\" was not on screen while $amount MB were released"
else
  echo "(only $amount MB: too short to watch the caption during the release)"
fi

echo "-- Enter on the button again: the captions pass through both texts again"
watch_captions
xdotool key Return
wait_for 20 grep -q '"記憶體釋放中…"' "$work/titles" || fail "second release: $(cat "$work/titles")"
wait_for 20 bash -c "[[ \$(xdotool getwindowname $window) == '記憶體釋完成!!' ]]" || fail "second end"

echo "-- abc: the report box titled Memrelease; OK closes it and the window goes on"
type_and_press abc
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
check_clean_exit
echo "PASS"
