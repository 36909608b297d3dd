#!/usr/bin/env bash
# The real program on a virtual X display, driven by xdotool as a person would drive it.
# Usage: e2e_linux.sh PATH/TO/Memrelease [SCREENSHOT.png]
# With E2E_WINDOW_MANAGER=openbox the display has a window manager, otherwise none.
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../support/window.sh"

PROG=$(realpath -e "$1")
screenshot=${2:-}
wm=${E2E_WINDOW_MANAGER:-none}
[[ $wm == none || $wm == openbox ]] || fail "unknown window manager: $wm"

open_display "$wm"
echo "(window manager: $wm)"
start_program "$PROG"

echo "-- the window: place, size, caption, icon; its icon name is the application title"
check_main_window
icon_name=$(xprop -id "$MAIN_WIN" _NET_WM_ICON_NAME | sed -n 's/.* = //p')
[[ $icon_name == "\"$REPORT_TITLE\"" ]] || fail "icon name: $icon_name"

echo "-- the first tick replaces the placeholders; screenshot"
screenshot_after_first_tick "$screenshot"

xdotool windowfocus --sync "$MAIN_WIN"

# How many releases ran since watch_captions: each changes the caption twice.
releases() { echo $(($(caption_changes) / 2)); }
released() { (($(releases) >= 1)); }

echo "-- Space held 1.5 s on the button while another core is busy: one release, at the end"
# The X server repeats the held key as release/press pairs with one time stamp.
watch_captions
(while :; do :; done) &
busy_pid=$!
at_exit "kill $busy_pid"
xdotool keydown space
sleep 1.5
held=$(releases)
xdotool keyup space
kill "$busy_pid"
wait "$busy_pid" 2>/dev/null || true
((held == 0)) || fail "$held releases while Space was held"
wait_for 10 released || fail "no release after Space"
sleep 0.5
(($(releases) == 1)) || fail "$(releases) releases for one hold of Space: $(cat "$TMPD/captions")"

echo "-- Up and Down in the edit box move the caret off the selected text"
# Up: " 0" (the caret before the 0), a release of 0 MB. Without caret movement the space would
# replace the text, and a single space releases nothing.
watch_captions
xdotool key Tab Up space Tab Return
wait_for 10 released || fail "Up, Space: no release (the text was not \" 0\")"
# Down: "0 ", which is no number: the report box.
xdotool key Tab 0 Tab Tab Down space Tab Return
wait_for 10 eval '[[ -n $(report_boxes) ]]' || fail "Down, Space: no report box (the text was not \"0 \")"
close_report

echo "-- Tab, an amount, Tab, Enter: the caption reports the release while it runs"
xdotool windowfocus --sync "$MAIN_WIN"
watch_captions
pick_amount
type_amount "$AMOUNT"
press_button
# The loop does not run during the release: the caption can only be seen now if setting it
# reached the X server at once. The title is read as fast as xprop allows until the release ends,
# for at most kWatchMs.
kWatchMs=30000
seen_running=no
watch_end=$(($(now_ms) + kWatchMs))
while (($(now_ms) < watch_end)); do
  case $(title) in
    "$RELEASING_CAPTION") seen_running=yes ;;
    "$RELEASED_CAPTION") break ;;
  esac
done
check_release_captions 60
if ((AMOUNT >= 256)); then
  [[ $seen_running == yes ]] || fail "\"$RELEASING_CAPTION\" was not on screen while $AMOUNT MB were released"
else
  echo "(only $AMOUNT MB: too short to watch the caption during the release)"
fi

echo "-- Enter on the button again: the captions pass through both texts again"
watch_captions
press_button
wait_for 20 grep -q "\"$RELEASING_CAPTION\"" "$TMPD/captions" || fail "second release: $(cat "$TMPD/captions")"
wait_for 20 eval '[[ $(title) == "$RELEASED_CAPTION" ]]' || fail "second end"

echo "-- abc: the report box titled Memrelease, with a close box only; OK closes it and the window goes on"
type_amount abc
press_button
wait_for 10 eval '[[ -n $(report_boxes) ]]' || fail "no report box"
box=$(report_boxes | head -1)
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
close_report
alive "$PROG_PID" || fail "the program ended with the box"

echo "-- closing the window ends the program with 0"
python3 "$(dirname "$(realpath "$0")")/x11_close.py" "$MAIN_WIN"
check_clean_exit
echo "PASS"
