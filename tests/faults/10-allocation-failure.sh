#!/usr/bin/env bash
# An allocation that the kernel refuses (the address-space limit of the running program, set with
# prlimit) is reported as "External exception EEFFACE." and leaves the window working: after OK
# the labels still tick, the caption is as before and a later small release succeeds.
#   10-allocation-failure.sh [BUILD_DIR]
set -euo pipefail
source "$(dirname "$0")/../support/window.sh"
setup_paths "${1:-}"
command -v prlimit >/dev/null || skip "prlimit (util-linux) is not installed"

marginMib=256
amountMib=1024
headroomMib=$((($(meminfo_kb MemAvailable) + $(meminfo_kb SwapFree)) / 1024))
reserveMib=$((64 + $(meminfo_kb MemTotal) / 1024 / 64))
((headroomMib > amountMib + reserveMib + 512)) ||
  skip "only $headroomMib MiB available: a $amountMib MB release would be refused for want of memory"

open_display
start_program "$PROG"
caption=$(title)
log "window $MAIN_WIN, caption '$caption'"

# The box of a known allocation failure, to match the next one against: an amount that no
# machine can back.
release 2147483647
wait_for 5 eval '[[ $(report_box_count) == 1 ]]' || fail "no report for an amount of 2147483647 MB"
report_picture "$TMPD/known-report.rgb"
close_report

vmSizeKb=$(proc_status_kb "$PROG_PID" VmSize)
limitBytes=$(((vmSizeKb + marginMib * 1024) * 1024))
prlimit --pid "$PROG_PID" --as="$limitBytes:$limitBytes" 2>"$TMPD/prlimit.err" ||
  skip "prlimit cannot limit the program's address space here: $(cat "$TMPD/prlimit.err")"
log "address space limited to $((limitBytes >> 20)) MiB (VmSize $((vmSizeKb / 1024)) MiB + $marginMib)"
log "before: $(figures "$PROG_PID")"

release "$amountMib"
wait_for 10 eval '[[ $(report_box_count) == 1 ]]' || fail "no report after a $amountMib MB release over the address-space limit"
sleep 1.5 # a tick or three behind the box
(($(report_box_count) == 1)) || fail "$(report_box_count) report boxes are open; one was expected"
same_report "$TMPD/known-report.rgb" || fail "the report does not look like the allocation-failure report (External exception EEFFACE.)"
[[ $(title) == "$caption" ]] || fail "the caption changed to '$(title)' although nothing was claimed"
log "report shown (same box as a known allocation failure); caption unchanged"
# Out of the way of the labels: the ticks go on behind the box.
xdotool windowmove "$(report_boxes | head -1)" 560 420 || true
labels_tick 6 || fail "the labels stopped changing while the report was open"
log "the labels tick behind the report"
close_report
log "after OK: $(figures "$PROG_PID")"

alive "$PROG_PID" || fail "the program ended"
labels_tick 6 || fail "the labels stopped changing after the report was closed"
log "labels still tick"

release 16
wait_for 15 eval '[[ $(title) == "$RELEASED_CAPTION" ]]' ||
  fail "a 16 MB release under the limit did not end with '$RELEASED_CAPTION' (caption '$(title)', $(report_box_count) boxes)"
(($(report_box_count) == 0)) || fail "a 16 MB release under the limit was reported as a failure"
log "a 16 MB release under the limit succeeded: caption '$(title)'"
alive "$PROG_PID" || fail "the program ended"
