#!/usr/bin/env bash
# Another program sharing the window's memory cgroup keeps its memory: a release that would need
# it is refused, a release racing it for the last of the limit costs the release and not the
# other program (also when the touching child is held until the memory is gone), and the window
# lives on. Also with the limit set only on a parent cgroup.
#   30-cgroup-bystander.sh [BUILD_DIR]
set -euo pipefail
source "$(dirname "$0")/../support/window.sh"
source "$(dirname "$0")/../support/cgroup.sh"
setup_paths "${1:-}"

kLimitMib=600
kHeldMib=300

find_memory_cgroup || skip "$CG_WHY"
make_cgroup "$CG_BASE" "memrelease-bystander-$$" $((kLimitMib << 20)) || skip "$CG_WHY"
same=$CG_DIR
log "cgroup v$CG_VERSION, limit $kLimitMib MiB: $same"

open_display

# expect_refused NAME AMOUNT: the release must end with the report, the caption unchanged.
expect_refused() {
  local caption
  caption=$(title)
  type_amount "$2"
  press_and_time_report 20 || {
    alive "$PROG_PID" || fail "$1: the program ended during the $2 MB release"
    fail "$1: the $2 MB release was not refused (caption '$(title)')"
  }
  log "$1: $2 MB refused after $ELAPSED_MS ms"
  [[ $(title) == "$caption" ]] || fail "$1: the caption changed to '$(title)'"
  close_report
}

# expect_released NAME AMOUNT: the release must end with the released caption and no report.
expect_released() {
  release "$2"
  wait_for 20 eval '[[ $(title) == "$RELEASED_CAPTION" || -n $(report_boxes) ]]' ||
    fail "$1: the $2 MB release did not end"
  (($(report_box_count) == 0)) || fail "$1: the $2 MB release was refused"
  log "$1: $2 MB released"
}

# --- 1: the bystander and the program in one cgroup with a limit
cgroup_wrapper "$same"
start_bystander "$kHeldMib" "${WRAP[@]}"
held=$BYSTANDER_PID
start_program "${WRAP[@]}" "$PROG"
log "bystander $held holds $kHeldMib MiB; the cgroup uses $(cgroup_usage_mib "$same") MiB"

expect_refused "needs the bystander's memory" 500
alive "$held" || fail "the bystander was killed by a 500 MB release"
alive "$PROG_PID" || fail "the program ended"
expect_released "fits beside the bystander" 100
alive "$held" || fail "the bystander was killed by a 100 MB release"
kills=$(cgroup_oom_kills "$same")
((kills == 0)) || fail "the kernel killed $kills processes in the cgroup for want of memory"

# --- 2: a second program grows while the release touches its block; together they do not fit,
# so one of them must give way, and that must be the release. Rounds: the release starts when
# the racer has taken HEADSTART MiB; AMOUNT still passes the check at the start.
base=$(cgroup_usage_mib "$same")
round=0
for race in "0 140" "50 140" "100 100"; do
  read -r headStart amount <<<"$race"
  round=$((round + 1))
  killsBefore=$(cgroup_oom_kills "$same")
  type_amount "$amount"
  "${WRAP[@]}" "$BYSTANDER" 230 >"$TMPD/racer.$round" 2>&1 &
  racer=$!
  at_exit "stop_pid $racer"
  wait_for 20 eval '(($(cgroup_usage_mib "$same") >= base + headStart))' ||
    fail "race $round: the racing program did not grow"
  press_button
  wait_for 30 grep -q ready "$TMPD/racer.$round" || {
    alive "$racer" || fail "race $round: the racing program was killed"
    fail "race $round: the racing program did not get its memory"
  }
  wait_for 20 eval '[[ $(title) == "$RELEASED_CAPTION" || -n $(report_boxes) ]]' ||
    fail "race $round: the release did not end"
  if [[ -n $(report_boxes) ]]; then
    outcome=refused
    close_report
  else
    outcome=released
  fi
  # Whichever way the race went, only the release may have paid for it: the other programs and
  # the window live, and a kill in the cgroup can only have been the touching child's, which
  # the release then reports instead of its end.
  kills=$(($(cgroup_oom_kills "$same") - killsBefore))
  alive "$held" || fail "race $round: the bystander was killed"
  alive "$racer" || fail "race $round: the racing program was killed"
  alive "$PROG_PID" || fail "race $round: the program ended"
  ((kills <= 1)) || fail "race $round: the kernel killed $kills processes in the cgroup"
  ((kills == 0)) || [[ $outcome == refused ]] ||
    fail "race $round: a process was killed, yet the release ended as if it had touched its block"
  (($(child_count "$PROG_PID") == 0)) || fail "race $round: the touching child was not reaped"
  log "race $round: $amount MB from $headStart MiB head start: $outcome; both other programs" \
    "alive; OOM kills in the cgroup: $kills"
  stop_pid "$racer"
  # A tick, so that the next round starts from settled figures.
  sleep 0.6
done
# --- 2b: the same, made certain: the release's touching child is held (SIGSTOP) as soon as it
# starts, another program takes memory that fits beside it for now, and the child goes on. What
# is left of the limit no longer holds the rest of the block: the release must give way.
killsBefore=$(cgroup_oom_kills "$same")
caption=$(title)
type_amount 200
held2=""
for attempt in 1 2 3 4 5; do
  press_button
  child=""
  deadline=$(($(now_ms) + 3000))
  # Builtin reads only: the child lives for a few dozen milliseconds.
  while [[ -z $child ]] && (($(now_ms) < deadline)); do
    # The file has no line end: read fails at its end but has set child.
    read -r child _ <"/proc/$PROG_PID/task/$PROG_PID/children" || true
  done
  if [[ -n $child ]] && kill -STOP "$child" 2>/dev/null; then
    held2=$child
    break
  fi
  # Too late: the release ended (or was refused) before the child was caught.
  wait_for 20 eval '[[ $(title) == "$RELEASED_CAPTION" || -n $(report_boxes) ]]' || true
  [[ -n $(report_boxes) ]] && close_report
  sleep 0.6
done
if [[ -z $held2 ]]; then
  log "SKIPPED the held-child case: the touching child could not be caught in 5 tries"
else
  start_bystander 150 "${WRAP[@]}"
  late=$BYSTANDER_PID
  log "touching child $held2 held; another program took 150 MiB; the cgroup uses" \
    "$(cgroup_usage_mib "$same") MiB of $kLimitMib"
  # The child may be gone already: if it had touched most of the block before it was held, the
  # other program's memory took the cgroup over its limit and the kernel killed the child, the
  # one process that asked to go first.
  kill -CONT "$held2" 2>/dev/null || true
  wait_for 20 eval '[[ -n $(report_boxes) || $(title) == "$RELEASED_CAPTION" ]]' ||
    fail "held child: the release did not end"
  [[ -n $(report_boxes) ]] || fail "held child: the release ended as if the whole block had been touched"
  [[ $(title) == "$caption" ]] || fail "held child: the caption is '$(title)', not the one before the release"
  close_report
  alive "$held" || fail "held child: the bystander was killed"
  alive "$late" || fail "held child: the program that took memory meanwhile was killed"
  alive "$PROG_PID" || fail "held child: the program ended"
  (($(child_count "$PROG_PID") == 0)) || fail "held child: the child was not reaped"
  log "held child: the release gave way after $attempt attempt(s); both other programs alive;" \
    "OOM kills in the cgroup: $(($(cgroup_oom_kills "$same") - killsBefore))"
  stop_pid "$late"
fi

labels_tick 6 || fail "the labels stopped changing"
stop_program
stop_pid "$held"

# --- 3: the limit is on a parent cgroup; the program and the bystander are in children of it
# (cgroup v2 allows processes only in leaves), neither of which has a limit of its own.
make_cgroup "$CG_BASE" "memrelease-parent-$$" $((kLimitMib << 20)) || skip "$CG_WHY"
parent=$CG_DIR
make_cgroup "$parent" bystander max || skip "$CG_WHY"
cgroup_wrapper "$CG_DIR"
start_bystander "$kHeldMib" "${WRAP[@]}"
held=$BYSTANDER_PID
make_cgroup "$parent" program max || skip "$CG_WHY"
cgroup_wrapper "$CG_DIR"
start_program "${WRAP[@]}" "$PROG"
log "limit $kLimitMib MiB on the parent only: $parent"
expect_refused "parent limit" 500
alive "$held" || fail "the bystander was killed by a 500 MB release under the parent's limit"
expect_released "parent limit, fits" 100
alive "$held" || fail "the bystander was killed by a 100 MB release under the parent's limit"
alive "$PROG_PID" || fail "the program ended"
