#!/usr/bin/env bash
# Another program sharing the window's memory cgroup keeps its memory: a release that would need
# it is refused, a release racing it for the last of the limit costs the release and not the
# other program, and the window lives on. Also with the limit set only on a parent cgroup.
#   30-cgroup-bystander.sh [BUILD_DIR]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
setup_paths "${1:-}"

kLimitMib=600
kHeldMib=300

find_memory_cgroup || skip "$CG_WHY"
make_cgroup "$CG_BASE" "memrelease-bystander-$$" $((kLimitMib << 20)) || skip "$CG_WHY"
same=$CG_DIR
log "cgroup v$CG_VERSION, limit $kLimitMib MiB: $same"

start_xvfb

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
start_program "${WRAP[@]}"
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
  alive "$held" || fail "race $round: the bystander was killed"
  alive "$racer" || fail "race $round: the racing program was killed"
  alive "$PROG_PID" || fail "race $round: the program ended"
  log "race $round: $amount MB from $headStart MiB head start: $outcome; both other programs" \
    "alive; OOM kills in the cgroup: $(($(cgroup_oom_kills "$same") - killsBefore))"
  stop_pid "$racer"
  # A tick, so that the next round starts from settled figures.
  sleep 0.6
done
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
start_program "${WRAP[@]}"
log "limit $kLimitMib MiB on the parent only: $parent"
expect_refused "parent limit" 500
alive "$held" || fail "the bystander was killed by a 500 MB release under the parent's limit"
expect_released "parent limit, fits" 100
alive "$held" || fail "the bystander was killed by a 100 MB release under the parent's limit"
alive "$PROG_PID" || fail "the program ended"
