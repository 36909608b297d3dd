# Drives the real program's window on a private X display, as a person would, for the end-to-end,
# fault and soak scripts of both programs (Qt on Linux, Win32 under wine). Source it; it defines
# functions and a scratch folder $TMPD that goes at exit. What the script starts is ended at exit
# in reverse order (at_exit). A script ends with exit 0 (passed), 77 (skipped, the reason printed)
# or anything else (failed); CTest takes 77 as skipped.
# shellcheck shell=bash

SKIP_CODE=77
REPORT_TITLE=Memrelease
SUPPORT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO_DIR=$(cd "$SUPPORT_DIR/../.." && pwd)

log() { printf '    %s\n' "$*"; }
# fail: the end of the program's log goes with the message.
source "$REPO_DIR/scripts/lib/fail.sh"
FAIL_INDENT="    "
fail_context() {
  [[ -s ${TMPD:-}/program.log ]] && sed 's/^/      program: /' "$TMPD/program.log" | tail -20
}

# The window's facts come from the program's own description, which a native build writes to
# window-facts.json (tests/support/memrelease_describe): MAIN_CAPTION, RELEASING_CAPTION,
# RELEASED_CAPTION and the outer place and size MAIN_GEOMETRY ("x,y wxh"). Exported, so that the
# Python drivers read the same file.
export MEMRELEASE_WINDOW_FACTS=${MEMRELEASE_WINDOW_FACTS:-$REPO_DIR/build/window-facts.json}
[[ -f $MEMRELEASE_WINDOW_FACTS ]] ||
  fail "no window facts at $MEMRELEASE_WINDOW_FACTS: build the default tree (bash scripts/build.sh default) or set MEMRELEASE_WINDOW_FACTS"
# (Read with sed, not a JSON parser, so that a guest with no Python can drive the window too:
# the exporter writes each of these keys on a line of its own.)
_fact() { sed -n "s/^[{ ]*\"$1\": \(.*\),\$/\1/p" "$MEMRELEASE_WINDOW_FACTS"; }
MAIN_CAPTION=$(_fact caption | sed 's/^"\(.*\)"$/\1/')
RELEASING_CAPTION=$(_fact releasingCaption | sed 's/^"\(.*\)"$/\1/')
RELEASED_CAPTION=$(_fact releasedCaption | sed 's/^"\(.*\)"$/\1/')
MAIN_GEOMETRY=$(_fact bounds | sed -n 's/^\[\([0-9]*\), \([0-9]*\), \([0-9]*\), \([0-9]*\)\]$/\1,\2 \3x\4/p')
[[ -n $MAIN_CAPTION && -n $RELEASING_CAPTION && -n $RELEASED_CAPTION && -n $MAIN_GEOMETRY ]] ||
  fail "unreadable window facts: $MEMRELEASE_WINDOW_FACTS"
# The caption as a regular expression (xdotool search --name), its special characters escaped.
MAIN_CAPTION_PATTERN="^$(sed 's/[][\.*^$(){}+?|]/\\&/g' <<<"$MAIN_CAPTION")\$"

skip() {
  printf '    SKIP: %s\n' "$*"
  exit "$SKIP_CODE"
}

# Clean-up actions run in reverse order however the script ends (set -e, fail, a signal).
_at_exit=()
at_exit() { _at_exit+=("$1"); }
_run_at_exit() {
  local i
  for ((i = ${#_at_exit[@]} - 1; i >= 0; i--)); do
    eval "${_at_exit[i]}" >/dev/null 2>&1 || true
  done
}
trap _run_at_exit EXIT
trap 'exit 130' INT TERM HUP

TMPD=$(mktemp -d /tmp/memrelease-window.XXXXXX)
at_exit "rm -rf '$TMPD'"

# wait_for SECONDS COMMAND..., start_xvfb, start_openbox and window_geometry.
source "$REPO_DIR/scripts/lib/xvfb.sh"

now_ms() {
  local t=${EPOCHREALTIME//[.,]/}
  echo $((t / 1000))
}

alive() { kill -0 "$1" 2>/dev/null && [[ $(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) != Z ]]; }

# Ends one of our own processes by its id: TERM, then KILL after 3 s.
stop_pid() {
  local pid=$1
  kill -0 "$pid" 2>/dev/null || return 0
  kill -TERM "$pid" 2>/dev/null || true
  wait_for 3 eval "! kill -0 $pid 2>/dev/null" || kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# setup_paths [BUILD_DIR]: sets PROG (the Linux program) and BYSTANDER (the fixture that holds
# memory, a target of the same tree), either of which may be preset in the environment; fails
# when either is not built.
setup_paths() {
  local build=${1:-$REPO_DIR/build}
  : "${PROG:=$build/app/Memrelease}"
  [[ -x $PROG ]] || fail "the program is not built ($PROG)"
  : "${BYSTANDER:=$build/tests/support/memrelease_bystander}"
  [[ -x $BYSTANDER ]] || fail "the bystander fixture is not built ($BYSTANDER): build a tree with the tests"
}

# ---- the X display

# open_display [openbox|none [SCREEN]]: a private X display, with openbox as its window manager if
# asked, its screen SCREEN (WxHxDEPTH) if given; skips where the tools are missing.
open_display() {
  command -v Xvfb >/dev/null || skip "Xvfb is not installed"
  command -v xdotool >/dev/null || skip "xdotool is not installed"
  local started=0
  start_xvfb "$TMPD" "${2:-}" || started=$?
  at_exit "stop_pid $xvfb_pid"
  ((started == 0)) || fail "Xvfb did not start: $(tail -3 "$TMPD/xvfb.log")"
  if [[ ${1:-none} == openbox ]]; then
    command -v openbox >/dev/null || skip "openbox is not installed"
    started=0
    start_openbox "$TMPD" || started=$?
    at_exit "stop_pid $wm_pid"
    ((started == 0)) || fail "openbox did not take over the display: $(tail -3 "$TMPD/openbox.log")"
  fi
}

# ---- assistive technology

# Skips where the accessibility bus or Python's AT-SPI bindings are missing.
need_atspi() {
  [[ -x /usr/libexec/at-spi-bus-launcher ]] || skip "at-spi2-core is not installed"
  /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is not installed"
}

# Switches on the accessibility bus of the session bus (which starts it on demand), as a screen
# reader does; a program started afterwards talks to it. Needs a session bus of the script's own
# (dbus-run-session).
enable_accessibility_bus() {
  wait_for 10 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress >/dev/null || fail "the accessibility bus did not start"
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled \
    variant:boolean:true >/dev/null || fail "cannot switch accessibility on"
}

# ---- the program and its windows

# start_program [WRAPPER...] PROGRAM: starts the program through WRAPPER (which must exec it or,
# like the wine runner, run it to its end) and waits for its main window. Sets PROG_PID and
# MAIN_WIN.
start_program() {
  (($#)) || fail "start_program: no program given"
  mkdir -p -m 0700 "$TMPD/runtime"
  QT_QPA_PLATFORM=xcb LANG=C.UTF-8 XDG_RUNTIME_DIR=$TMPD/runtime "$@" \
    >"$TMPD/program.log" 2>&1 &
  PROG_PID=$!
  at_exit "stop_pid $PROG_PID"
  wait_for 30 eval '_find_main_window || ! alive "$PROG_PID"' && alive "$PROG_PID" ||
    fail "no window of the program appeared"
  # Let it settle: the first ticks come and the focus reaches the button.
  sleep 1.2
}
# Each script has a display of its own, so the main window is the one with the stored caption.
_find_main_window() {
  MAIN_WIN=$(xdotool search --onlyvisible --name "$MAIN_CAPTION_PATTERN" 2>/dev/null | head -1)
  [[ -n $MAIN_WIN ]]
}

title() { xdotool getwindowname "$MAIN_WIN" 2>/dev/null; }

# The open report boxes, one id a line: the windows titled with the application title (wine's
# application window of no size, which carries the same title, left out).
report_boxes() {
  local w
  for w in $(xdotool search --onlyvisible --name "^$REPORT_TITLE\$" 2>/dev/null); do
    (($(xwininfo -id "$w" 2>/dev/null | awk '/Width:/ {print $2}') > 50)) && echo "$w"
  done
  return 0
}
report_box_count() { report_boxes | grep -c . || true; }

# X window $1 is no longer on screen: destroyed, or unmapped.
window_gone() { ! xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# Closes the open report box with Return; fails if there is none within SECONDS (default 10).
# It watches that box itself go: where a tick may report again, the next box can be open before
# any poll would see the screen without one.
close_report() {
  local box
  wait_for "${1:-10}" eval '[[ -n "$(report_boxes)" ]]' || fail "no report box to close"
  box=$(report_boxes | head -1)
  xdotool windowfocus --sync "$box" 2>/dev/null || xdotool windowfocus "$box" 2>/dev/null || true
  xdotool key Return
  wait_for 10 window_gone "$box" || fail "the report box did not close on Return"
}

# ---- what a person does

# Types AMOUNT into the edit box. From the button (where the focus is at start and after a report),
# Tab selects the whole text of the edit box, typing replaces it, and Tab goes back to the button.
type_amount() {
  xdotool windowfocus --sync "$MAIN_WIN" 2>/dev/null || xdotool windowfocus "$MAIN_WIN"
  xdotool key Tab
  xdotool type --delay 20 -- "$1"
  xdotool key Tab
  sleep 0.1
}

# Enter on the button: runs the release with the amount in the edit box.
press_button() { xdotool key Return; }

release() {
  type_amount "$1"
  press_button
}

stop_program() { stop_pid "$PROG_PID"; }

# Presses the button and sets ELAPSED_MS to the time until a report box shows; 1 when none shows
# within SECONDS.
press_and_time_report() {
  local start deadline
  start=$(now_ms)
  deadline=$((start + $1 * 1000))
  press_button
  while [[ -z $(report_boxes) ]]; do
    (($(now_ms) < deadline)) || return 1
    sleep 0.02
  done
  ELAPSED_MS=$(($(now_ms) - start))
}

# Sets AMOUNT to a release in MB that takes a good part of a second but stays well inside the
# memory available on any machine running this (under wine, too, the block is Linux memory).
pick_amount() {
  local available_mb
  available_mb=$(awk '/^MemAvailable:/ {print int($2 / 1024)}' /proc/meminfo)
  AMOUNT=$((available_mb / 8 > 1000 ? 1000 : available_mb / 8))
  ((AMOUNT >= 16)) || AMOUNT=16
}

# ---- what the window shows

# The outer place and size of X window $1, frame included, as "x,y wxh": the window itself
# where nothing frames it, widened by the frame a window manager announces (_NET_FRAME_EXTENTS).
outer_geometry() {
  local x y w h left=0 right=0 top=0 bottom=0 extents
  IFS=', x' read -r x y w h <<<"$(window_geometry "$1")"
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.* = //p')
  [[ -n $extents ]] && IFS=', ' read -r left right top bottom <<<"$extents"
  echo "$((x - left)),$((y - top)) $((w + left + right))x$((h + top + bottom))"
}

# The window as it is laid out: place, size, caption and its 32x32 icon. Without a window manager
# the X window has the outer size; under one, the frame makes it up.
check_main_window() {
  local geometry
  # Under a window manager the frame comes when it has got round to the window: waited for.
  _placed() { geometry=$(outer_geometry "$MAIN_WIN") && [[ $geometry == "$MAIN_GEOMETRY" ]]; }
  wait_for 10 _placed || fail "window at $geometry ($MAIN_GEOMETRY expected)"
  [[ $(title) == "$MAIN_CAPTION" ]] || fail "caption: $(title)"
  # The icon property may be set just after the window shows (wine 10 does so now and then).
  _iconed() { xprop -id "$MAIN_WIN" _NET_WM_ICON | grep -q 'Icon (32 x 32)'; }
  wait_for 10 _iconed || fail "no 32x32 icon on the window"
}

# Waits for the first tick (it replaces the placeholders), then saves the window to $1 if given.
screenshot_after_first_tick() {
  sleep 1.2
  [[ -n ${1:-} ]] || return 0
  import -window "$MAIN_WIN" "$1" || fail "screenshot"
  echo "screenshot: $1"
}

# Records every caption the window gets from now on in $TMPD/captions, one xprop line each
# (restarting the recorder if one runs). The first line is the caption as it was.
watch_captions() {
  if [[ -n ${CAPTION_SPY_PID:-} ]]; then
    stop_pid "$CAPTION_SPY_PID"
  else
    at_exit 'stop_pid $CAPTION_SPY_PID'
  fi
  : >"$TMPD/captions"
  xprop -id "$MAIN_WIN" -spy _NET_WM_NAME >"$TMPD/captions" 2>&1 &
  CAPTION_SPY_PID=$!
  wait_for 5 test -s "$TMPD/captions" || fail "xprop does not report the caption"
}
# How many times the caption changed since watch_captions. xprop reads the value after each
# notification, so under load it may read the second text of a release for both of its changes:
# count changes, not texts.
caption_changes() { echo $(($(wc -l <"$TMPD/captions") - 1)); }

# Within $1 seconds the recorded captions reach the end text, with the running text the first of
# the two, and the window keeps the end text.
check_release_captions() {
  _changed_to_end() { tail -n +2 "$TMPD/captions" | grep -q "\"$RELEASED_CAPTION\""; }
  wait_for "$1" _changed_to_end ||
    fail "no end caption: $(cat "$TMPD/captions"); report boxes open: $(report_box_count)," \
      "program $(alive "$PROG_PID" && echo alive || echo ended)"
  tail -n +2 "$TMPD/captions" | grep -E "\"($RELEASING_CAPTION|$RELEASED_CAPTION)\"" \
    >"$TMPD/order" || true
  [[ $(head -1 "$TMPD/order") == *"\"$RELEASING_CAPTION\""* ]] ||
    fail "captions seen: $(cat "$TMPD/captions")"
  [[ $(title) == "$RELEASED_CAPTION" ]] || fail "caption after the release: $(title)"
}

# The window's texts cannot be read from outside (only its caption), so a change of the value
# labels is seen as a change of the window's picture against one taken earlier in the same run:
# with the focus on the button and no caret, a tick's new figure is the only thing that moves.
# window_picture FILE saves the picture; window_changed FILE tells whether it differs now.
window_picture() { import -window "$MAIN_WIN" rgb:"$1" 2>/dev/null; }
window_changed() {
  window_picture "$TMPD/now.rgb" && ! cmp -s "$1" "$TMPD/now.rgb"
}

# Succeeds when the value labels change within SECONDS while something else on the machine takes
# and gives back memory (so the available figure is sure to move). Each round waits until the
# memory is really held (the fixture says "ready") and then for a tick to show it, not for a
# fixed time that a loaded machine may need for the taking alone.
labels_tick() {
  local seconds=$1 deadline stir stirPid
  command -v import >/dev/null || {
    log "(labels not checked: ImageMagick's import is missing)"
    return 0
  }
  window_picture "$TMPD/labels-before.rgb"
  deadline=$(($(now_ms) + seconds * 1000))
  stir=16
  while (($(now_ms) < deadline)); do
    "$BYSTANDER" "$stir" >"$TMPD/stir.out" 2>&1 &
    stirPid=$!
    wait_for 10 grep -q ready "$TMPD/stir.out" || true
    wait_for 1 window_changed "$TMPD/labels-before.rgb" && { stop_pid "$stirPid"; return 0; }
    stop_pid "$stirPid"
    window_changed "$TMPD/labels-before.rgb" && return 0
    stir=$((stir + 16))
  done
  return 1
}

# The open report box's picture (icon, text, button), which tells its message: its title is the
# application title whatever the failure, and its text cannot be read from outside. A box is
# matched against the picture of one whose cause is known, taken earlier in the same run.
# report_picture FILE saves it; same_report FILE tells whether the open box looks the same.
report_picture() {
  local box
  box=$(report_boxes | head -1)
  [[ -n $box ]] && import -window "$box" rgb:"$1" 2>/dev/null
}
same_report() { report_picture "$TMPD/report-now.rgb" && cmp -s "$1" "$TMPD/report-now.rgb"; }

# Once the window has been asked to close: the program ends within 10 s, with exit code 0.
check_clean_exit() {
  local status=0
  wait_for 10 eval '! kill -0 "$PROG_PID" 2>/dev/null' || fail "still running after the close request"
  wait "$PROG_PID" || status=$?
  ((status == 0)) || fail "exit code $status"
}

# ---- process figures

proc_status_kb() { awk -v k="$2:" '$1 == k {print $2}' "/proc/$1/status" 2>/dev/null; }
fd_count() { find "/proc/$1/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l; }
child_count() { cat /proc/"$1"/task/*/children 2>/dev/null | wc -w; }
meminfo_kb() { awk -v k="$1:" '$1 == k {print $2}' /proc/meminfo; }
figures() {
  echo "VmRSS=$(proc_status_kb "$1" VmRSS)kB VmSize=$(proc_status_kb "$1" VmSize)kB" \
    "VmPeak=$(proc_status_kb "$1" VmPeak)kB VmHWM=$(proc_status_kb "$1" VmHWM)kB" \
    "fds=$(fd_count "$1") children=$(child_count "$1")"
}
