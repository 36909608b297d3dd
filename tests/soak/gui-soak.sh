#!/usr/bin/env bash
# Soak of the real program: many 64 MB releases in a row by Enter on the button. Afterwards the
# process's resident size, open descriptors and child processes are back where they started,
# every release showed both captions in turn, and the labels still tick.
#   gui-soak.sh [BUILD_DIR] [RELEASES]
set -euo pipefail
source "$(dirname "$0")/../support/window.sh"
setup_paths "${1:-}"
releases=${2:-50}
kAmountMb=64
kRssSlackKb=$((16 * 1024)) # allocator and font caches may settle a little; a block is 64 MiB

command -v xprop >/dev/null || skip "xprop (x11-utils) is not installed"
headroomMib=$((($(meminfo_kb MemAvailable) + $(meminfo_kb SwapFree)) / 1024))
((headroomMib > 1024)) || skip "only $headroomMib MiB available"

open_display
start_program "$PROG"

# Every change of the caption from here on: a release changes it twice even when it already reads
# the released caption.
watch_captions
releasing_shown() { grep -c -F "\"$RELEASING_CAPTION\"" "$TMPD/captions" || true; }

# Presses the button once and waits for the release to end.
one_release() {
  local before=$1
  press_button
  wait_for 30 eval '(($(caption_changes) >= before + 2)) || [[ -n $(report_boxes) ]]' ||
    fail "release $2: did not end within 30 s (caption '$(title)')"
  [[ -z $(report_boxes) ]] || fail "release $2 was reported as a failure"
  wait_for 5 eval '[[ $(tail -1 "$TMPD/captions") == *"\"$RELEASED_CAPTION\"" ]]' ||
    fail "release $2 ended with the caption $(tail -1 "$TMPD/captions")"
}

type_amount "$kAmountMb"
# Warm-up: the first releases load what the program keeps for later (font glyphs of the caption).
for i in 1 2 3; do one_release "$(caption_changes)" "warm-up $i"; done
startRss=$(proc_status_kb "$PROG_PID" VmRSS)
startFds=$(fd_count "$PROG_PID")
startChildren=$(child_count "$PROG_PID")
startReleasing=$(releasing_shown)
startChanges=$(caption_changes)
log "start: $(figures "$PROG_PID")"

startMs=$(now_ms)
for ((i = 1; i <= releases; i++)); do
  one_release "$(caption_changes)" "$i"
  (($(child_count "$PROG_PID") == startChildren)) ||
    fail "release $i left $(child_count "$PROG_PID") child processes"
done
elapsedMs=$(($(now_ms) - startMs))
endRss=$(proc_status_kb "$PROG_PID" VmRSS)
endFds=$(fd_count "$PROG_PID")
endChildren=$(child_count "$PROG_PID")
log "end after $releases releases of $kAmountMb MB in $elapsedMs ms: $(figures "$PROG_PID")"
log "the caption showed '$RELEASING_CAPTION' $(($(releasing_shown) - startReleasing)) times"

((endFds == startFds)) || fail "open descriptors went from $startFds to $endFds"
((endChildren == startChildren)) || fail "child processes went from $startChildren to $endChildren"
((endRss - startRss < kRssSlackKb)) || fail "VmRSS grew from $startRss kB to $endRss kB"
# Each release sets the caption twice. xprop reads the value after each notification, so under
# load it can read the second text for both changes: count the changes, not the texts read.
changes=$(($(caption_changes) - startChanges))
((changes == 2 * releases)) || fail "the caption changed $changes times in $releases releases"
labels_tick 6 || fail "the labels stopped changing after the releases"
log "the labels still tick"
alive "$PROG_PID" || fail "the program ended"
