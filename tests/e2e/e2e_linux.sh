#!/usr/bin/env bash
# The real program on a virtual X display, driven by xdotool as a person would drive it.
# Usage: e2e_linux.sh PATH/TO/memrelease [SCREENSHOT.png]
# With E2E_WINDOW_MANAGER=openbox the display has a window manager, otherwise none.
set -euo pipefail

binary=$(realpath -e "$1")
screenshot=${2:-}
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
xvfb_pid="" app_pid="" spy_pid="" wm_pid="" busy_pid="" window=""
wm=${E2E_WINDOW_MANAGER:-none}
fail() {
  echo "FAIL: $*" >&2
  [[ -f $work/app.log ]] && sed 's/^/  app: /' "$work/app.log" >&2
  exit 1
}
# wait_for, start_xvfb, window_geometry; the steps shared with the Windows program's script
source "$here/../../scripts/lib/xvfb.sh"
source "$here/lib.sh"
trap 'kill $busy_pid 2>/dev/null || true; e2e_cleanup' EXIT

start_xvfb "$work" || fail "Xvfb did not start"
case $wm in
  openbox) start_openbox "$work" || fail "openbox did not take over the display" ;;
  none) ;;
  *) fail "unknown window manager: $wm" ;;
esac
echo "(window manager: $wm)"
export QT_QPA_PLATFORM=xcb LANG=C.UTF-8 XDG_RUNTIME_DIR=$work/runtime
mkdir -m 0700 "$XDG_RUNTIME_DIR"

"$binary" >"$work/app.log" 2>&1 &
app_pid=$!
find_window() { window=$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | head -1); [[ -n $window ]]; }
wait_for 10 find_window || fail "no window appeared"

echo "-- the window: place, size, caption, icon; its icon name is the application title"
check_main_window
icon_name=$(xprop -id "$window" _NET_WM_ICON_NAME | sed -n 's/.* = //p')
[[ $icon_name == '"Memrelease"' ]] || fail "icon name: $icon_name"

echo "-- the first tick replaces the placeholders; screenshot"
screenshot_after_first_tick "$screenshot"

xdotool windowfocus --sync "$window"

# How many releases ran since watch_captions: each changes the caption twice (xprop may read the
# end caption for both changes of a short one), after the line of the caption as it was.
releases() { echo $((($(wc -l <"$work/titles") - 1) / 2)); }
released() { (($(releases) >= 1)); }

echo "-- Space held 1.5 s on the button while another core is busy: one release, at the end"
# The X server repeats the held key as release/press pairs with one time stamp.
watch_captions
(while :; do :; done) &
busy_pid=$!
xdotool keydown space
sleep 1.5
held=$(releases)
xdotool keyup space
kill "$busy_pid"
wait "$busy_pid" 2>/dev/null || true
busy_pid=""
((held == 0)) || fail "$held releases while Space was held"
wait_for 10 released || fail "no release after Space"
sleep 0.5
(($(releases) == 1)) || fail "$(releases) releases for one hold of Space: $(cat "$work/titles")"

echo "-- Up and Down in the edit box move the caret off the selected text"
# Up: " 0" (the caret before the 0), a release of 0 MB. Without caret movement the space would
# replace the text, and a single space releases nothing.
watch_captions
xdotool key Tab Up space Tab Return
wait_for 10 released ||
  fail "Up, Space: no release (the text was not \" 0\")"
# Down: "0 ", which is no number: the report box.
xdotool key Tab 0 Tab Tab Down space Tab Return
box=""
find_box() { box=$(xdotool search --onlyvisible --name '^Memrelease$' 2>/dev/null | head -1); [[ -n $box ]]; }
wait_for 10 find_box || fail "Down, Space: no report box (the text was not \"0 \")"
xdotool windowfocus --sync "$box"
xdotool key Return
wait_for 10 bash -c "! xdotool search --onlyvisible --name '^Memrelease\$' >/dev/null 2>&1" ||
  fail "the box did not close"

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

echo "-- abc: the report box titled Memrelease, with a close box only; OK closes it and the window goes on"
type_and_press abc
wait_for 10 find_box || fail "no report box"
# _MOTIF_WM_HINTS (flags, functions, decorations, ...): the box asks for neither minimise (8 among
# the functions, 32 among the decorations) nor maximise (16, 64); 1 would mean all of them.
read -r hint_flags functions decorations _ < <(xprop -id "$box" _MOTIF_WM_HINTS |
  sed -n 's/.* = //p' | tr -d ,)
((hint_flags & 1 && hint_flags & 2)) || fail "the box states no functions or decorations: $hint_flags"
((functions & (1 | 8 | 16) || decorations & (1 | 32 | 64))) &&
  fail "the box asks for minimise or maximise: functions $functions, decorations $decorations"
if [[ $wm != none ]]; then
  # openbox keeps minimise for every dialog whatever its hints ask, by its own rule.
  actions=$(xprop -id "$box" _NET_WM_ALLOWED_ACTIONS)
  [[ $actions == *_NET_WM_ACTION_CLOSE* ]] || fail "the window manager offers no close: $actions"
  [[ $actions == *MAXIMIZE* ]] && fail "the window manager offers maximise: $actions"
fi
xdotool windowfocus --sync "$box"
xdotool key Return
wait_for 10 bash -c "! xdotool search --onlyvisible --name '^Memrelease\$' >/dev/null 2>&1" ||
  fail "the box did not close"
kill -0 "$app_pid" || fail "the program ended with the box"

echo "-- closing the window ends the program with 0"
python3 "$here/x11_close.py" "$window"
check_clean_exit
echo "PASS"
