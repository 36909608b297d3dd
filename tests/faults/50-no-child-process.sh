#!/usr/bin/env bash
# A release whose touching child process cannot be started (the program's pids cgroup is full)
# is reported as "External exception EEFFACE.", leaves the caption as it was, no block mapped and
# no child behind, and the next release, with room for the child again, succeeds.
#   50-no-child-process.sh [BUILD_DIR]
set -euo pipefail
source "$(dirname "$0")/../support/window.sh"
source "$(dirname "$0")/../support/cgroup.sh"
setup_paths "${1:-}"

find_cgroup pids || skip "$CG_WHY"
make_cgroup "$CG_BASE" "memrelease-pids-$$" max || skip "$CG_WHY"
pids=$CG_DIR

open_display
cgroup_wrapper "$pids"
start_program "${WRAP[@]}" "$PROG"
# The allocation-failure report to match against: an amount no machine can back.
release 2147483647
wait_for 5 eval '[[ $(report_box_count) == 1 ]]' || fail "no report for an amount of 2147483647 MB"
report_picture "$TMPD/known-report.rgb"
close_report

type_amount 64
caption=$(title)
tasks=$(cat "$pids/pids.current")
echo "$tasks" >"$pids/pids.max"
log "pids cgroup v$CG_VERSION $pids: no more than the program's $tasks tasks"
before=$(figures "$PROG_PID")
sizeBefore=$(proc_status_kb "$PROG_PID" VmSize)
fdsBefore=$(fd_count "$PROG_PID")
press_and_time_report 10 || fail "a release without room for a child process was not reported (caption '$(title)')"
after=$(figures "$PROG_PID")
log "reported after $ELAPSED_MS ms; before: $before"
log "                       after: $after"
same_report "$TMPD/known-report.rgb" || fail "the report is not the allocation-failure report"
[[ $(title) == "$caption" ]] || fail "the caption changed to '$(title)'"
(($(proc_status_kb "$PROG_PID" VmSize) - sizeBefore < 32 * 1024)) || fail "VmSize grew: the 64 MB block was kept"
(($(fd_count "$PROG_PID") == fdsBefore)) || fail "open descriptors went from $fdsBefore to $(fd_count "$PROG_PID")"
(($(child_count "$PROG_PID") == 0)) || fail "a child process is left"
close_report
alive "$PROG_PID" || fail "the program ended"

echo max >"$pids/pids.max"
press_button
wait_for 15 eval '[[ $(title) == "$RELEASED_CAPTION" || -n $(report_boxes) ]]' ||
  fail "the release after the limit was lifted did not end"
(($(report_box_count) == 0)) || fail "the release after the limit was lifted was refused"
log "with room for the child again, 64 MB released"
