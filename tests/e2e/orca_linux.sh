#!/usr/bin/env bash
# The program under Orca, the screen reader, as a blind user meets it: on a virtual X display with
# a private session bus and its accessibility bus, Orca (orca_session.py: what it would speak goes
# to a transcript, with its debug log beside it) hears the window while a user Tabs into the edit
# box, types 12, moves by word and to both ends, Tabs back, releases 12 MB, presses the button on
# an invalid amount and closes the report box with Escape. Each step waits for what Orca should say
# to it; all steps run whatever one of them shows, and the failures are listed at the end. Orca
# and the program must stay responsive, Orca's log must hold no error, and the program must end
# cleanly when its window is closed.
# Usage: orca_linux.sh PATH/TO/Memrelease [TRANSCRIPT]   (TRANSCRIPT: where to keep what Orca said;
# Orca's debug log goes beside it, as TRANSCRIPT.debug.log)
set -euo pipefail
here=$(dirname "$(realpath "$0")")

source "$here/../support/private_bus.sh"
on_private_bus "$0" "$@"

source "$here/../support/window.sh"
PROG=$(realpath -e "$1")
keep=${2:-}
need_atspi
[[ -x /usr/bin/orca ]] || skip "orca is not installed"
/usr/bin/python3 -c 'import orca.speechserver' 2>/dev/null ||
  skip "orca's python modules are missing"

kStepSeconds=6  # what Orca says to a step comes within this
# Where Orca's versions differ (43 on Debian 12, 48 on Debian 13): the word for a button's role,
# and whether the start caption of a release is spoken. Orca 48, as the key that starts the release
# comes, asks the program whether its window can be the active one and waits for the answer, which
# the busy program gives once the release is over; by then the end caption's event has come too,
# and Orca drops the older event of the same kind for the same object ("obsoleted by a more recent
# event"), whatever the release's size. There it is enough that Orca had the start caption's event,
# with its text, as its debug log shows (that the event comes while the release runs is
# atspi_check.py's to show).
orca_version=$(/usr/bin/python3 -c 'from orca import orca_platform; print(orca_platform.version)')
button_role="push button"
start_caption_spoken=1
if ((${orca_version%%.*} >= 48)); then
  button_role="button"
  start_caption_spoken=0
fi
transcript=$TMPD/orca-transcript.txt
debug_log=$TMPD/orca-debug.log
: >"$transcript"
failures=()
[[ -n $keep ]] && at_exit "cp '$transcript' '$keep'; cp '$debug_log' '$keep.debug.log'"

open_display
enable_accessibility_bus
mkdir -p "$TMPD/orca-prefs"
/usr/bin/python3 "$here/orca_session.py" "$transcript" --debug-file "$debug_log" \
  -u "$TMPD/orca-prefs" >"$TMPD/orca.log" 2>&1 &
ORCA_PID=$!
at_exit "stop_pid $ORCA_PID"
wait_for 30 grep -q "Screen reader on" "$transcript" ||
  fail "Orca did not start: $(tail -5 "$TMPD/orca.log")"

# A step: begin_step NAME marks it in the transcript; hear PATTERN KEYS... sends KEYS (if any) and
# waits for Orca to say, within the step, something that matches PATTERN (an extended regular
# expression); step NAME PATTERN KEYS... does both.
begin_step() {
  step_name=$1
  echo "== $step_name" >>"$transcript"
  step_from=$(wc -l <"$transcript")
}
_said() { tail -n "+$((step_from + 1))" "$transcript" | grep -qE "$1"; }
hear() {
  local pattern=$1
  shift
  (($# == 0)) || xdotool key --delay 150 "$@"
  if wait_for "$kStepSeconds" _said "$pattern"; then
    log "$step_name: heard /$pattern/"
  else
    log "FAIL $step_name: Orca did not say /$pattern/; it said:" \
      "$(tail -n "+$((step_from + 1))" "$transcript" | cut -c9- | paste -sd'|')"
    failures+=("$step_name")
  fi
  alive "$ORCA_PID" || fail "Orca ended at: $step_name"
}
step() {
  begin_step "$1"
  shift
  hear "$@"
}

# What Orca says to each step (the edit box holds "0" at first).
begin_step "start: the window, with the focus on the button"
start_program "$PROG"
xdotool windowfocus --sync "$MAIN_WIN"
hear "釋放 $button_role"
step "Tab into the edit box" "欲釋放之memory\(MB\) text" Tab
step "typing 12" "key: 2" 1 2
# A move by word: Orca hears of the keys through the program and of the caret's move straight from
# it, in either order, and takes the move for one by a character unless it has seen Ctrl held; so
# Ctrl goes down first, and the arrow once Orca has echoed it.
for word_move in "Left start" "Right end"; do
  read -r word_move word_end <<<"$word_move"
  begin_step "Ctrl+$word_move (to the $word_end of the word)"
  xdotool keydown ctrl
  hear "key: left control"
  hear "speak: 12" "$word_move"
  xdotool keyup ctrl
done
step "Home" "(char|speak): 1" Home
step "End" "speak: blank" End
step "Tab back to the button" "釋放 $button_role" Tab
begin_step "a release of 12 MB (Enter on the button)"
if ((start_caption_spoken)); then
  hear "$RELEASING_CAPTION" Return
  hear "$RELEASED_CAPTION"
else
  hear "$RELEASED_CAPTION" Return
  grep -F "object:property-change:accessible-name for [frame: " "$debug_log" |
    grep -qF "(0, 0, $RELEASING_CAPTION)" ||
    failures+=("Orca $orca_version had no name-change event with the start caption")
fi
wait_for 10 eval '[[ $(title) == "$RELEASED_CAPTION" ]]' ||
  failures+=("the caption after the release: $(title)")
step "an invalid amount: abc, Enter on the button" "abc" Tab a b c Tab Return
step "Escape closes the report box" "釋放 $button_role" Escape
[[ -z $(report_boxes) ]] || failures+=("the report box is still open after Escape")

# Both stay responsive: the program's labels tick and a window close ends it; Orca answers to
# its end and its log holds no error.
setup_paths "$(dirname "$PROG")/.."
labels_tick 8 || failures+=("the program's labels stopped ticking")
python3 "$here/x11_close.py" "$MAIN_WIN"
if wait_for 10 eval '! alive "$PROG_PID"'; then
  status=0
  wait "$PROG_PID" || status=$?
  ((status == 0)) || failures+=("the program's exit code: $status")
else
  failures+=("the program did not end when its window was closed")
fi
alive "$ORCA_PID" || failures+=("Orca ended with the program")
stop_pid "$ORCA_PID"
errors=$(grep -nE "Traceback|bad content sent to speak" "$debug_log" | head -5 || true)
[[ -z $errors ]] || failures+=("Orca's log: $errors")

echo "    what Orca said:"
sed 's/^/      /' "$transcript"
((${#failures[@]} == 0)) || fail "$(printf '%s; ' "${failures[@]}")"
echo "PASS"
