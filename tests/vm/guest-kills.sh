#!/usr/bin/env bash
# In the virtual machine, as the user inside the unit under test: the installed program beside a
# bystander holding 100 MB, and a release whose child the kernel must kill. The child is held
# (SIGSTOP) once its scope holds HOLD MiB; then
#  - scope, service (the unit has MemoryMax=1G MemorySwapMax=0): the limit of the child's scope is
#    lowered 100 MiB under its use, so that the kernel must kill in it at once;
#  - machine (no limits): another program, in a scope of its own, takes MemAvailable + 150 MiB.
# Each time the program must live and show the allocation-failure report with its caption as
# before, the bystanders must live, the unit must stay active and count no kill of its own.
# Writes "CHILD pid" and "PASS|FAIL|INFO case: ..." lines to RESULTS (guest-job.sh reads the
# kernel's log for the kills).
#   guest-kills.sh RESULTS scope|service|machine
set -euo pipefail
results=$1
kind=$2
source "$(dirname "$0")/guest-setup.sh"
result() { echo "$*" >>"$results"; }
fail() {
  result "FAIL $kind: $*"
  [[ -s ${TMPD:-}/program.log ]] && sed "s/^/INFO $kind: program: /" "$TMPD/program.log" | tail -5 >>"$results"
  exit 1
}
mib() { echo $(($1 >> 20)); }

unit=$(basename "$cg")
slice=$(dirname "$cg")
case $kind in
  machine) amount=900 hold=400 ;;  # over half the room: the child asks for no huge pages
  *) amount=600 hold=200 ;;
esac

open_display
start_bystander 100
held=$BYSTANDER_PID
start_program "$PROG"
caption=$(title)
type_amount "$amount"
press_button
# The child's scope, beside the unit in its slice.
# (cgroup files show a size of 0: read them.)
_scope() { scopeDir=$(ls -d "$slice"/memrelease-release-*.scope 2>/dev/null | head -1) && [[ -n $(cat "$scopeDir/cgroup.procs") ]]; }
wait_for 60 _scope || fail "no scope of the release's child appeared in $slice"
child=$(head -1 "$scopeDir/cgroup.procs")
result "CHILD $child"
_holds() { (($(cgroup_usage_mib "$scopeDir") >= hold)); }
wait_for 120 _holds || fail "the child's scope never held $hold MiB (it holds $(cgroup_usage_mib "$scopeDir") MiB)"
kill -STOP "$child"
scopeMax=$(cat "$scopeDir/memory.max")
unitUse=$(cat "$cg/memory.current")
result "INFO $kind: unit $unit memory.max $(cat "$cg/memory.max"), use $(mib "$unitUse") MiB;" \
  "the child's scope $(basename "$scopeDir"): memory.max $scopeMax, memory.swap.max" \
  "$(cat "$scopeDir/memory.swap.max"), use $(cgroup_usage_mib "$scopeDir") MiB;" \
  "THP $(cat /sys/kernel/mm/transparent_hugepage/enabled)," \
  "AnonHugePages $(awk '/^AnonHugePages:/ {s += $2} END {print s + 0}' "/proc/$child/smaps") kB"
if [[ $kind != machine ]]; then
  # The child's scope and the unit together stay under the unit's limit.
  (($(mib "$scopeMax") + $(mib "$unitUse") <= 1024 + 16)) ||
    fail "the child's scope (memory.max $scopeMax) and the unit ($unitUse) exceed the unit's 1 GiB"
  [[ $(cat "$scopeDir/memory.swap.max") == 0 ]] || fail "the child's scope may swap"
  lowered=$(($(cat "$scopeDir/memory.current") - (100 << 20)))
  systemctl --user set-property --runtime "$(basename "$scopeDir")" MemoryMax="$lowered" ||
    true  # the scope may be gone once the kernel killed the child
else
  # Not start_bystander: the kernel frees the killed child's pages slowly under emulation.
  other=$(($(meminfo_kb MemAvailable) / 1024 + 150))
  systemd-run --user --scope --quiet "$BYSTANDER" "$other" >"$TMPD/other.log" 2>&1 &
  otherPid=$!
  at_exit "stop_pid $otherPid"
  wait_for 180 grep -q ready "$TMPD/other.log" || fail "the other program did not get its $other MiB"
  result "INFO $kind: the other program holds its $other MiB"
fi
_reported() { [[ -n $(report_boxes) ]] || ! alive "$PROG_PID"; }
wait_for 180 _reported || fail "no report within 180 s of the kill (caption '$(title)')"
alive "$PROG_PID" || fail "the program was killed"
[[ $(title) == "$caption" ]] || fail "the caption changed to '$(title)'"
close_report 30
alive "$held" || fail "the bystander in the unit was killed"
[[ $kind != machine ]] || alive "$otherPid" || fail "the other program was killed"
alive "$child" && fail "the release's child lives"
[[ $(systemctl --user is-active "$unit") == active ]] || fail "$unit is $(systemctl --user is-active "$unit")"
kills=$(cgroup_oom_kills "$cg")
((kills == 0)) || fail "the unit's memory.events counts $kills OOM kills"
result "PASS $kind: the program reported, the bystander lives, $unit is active and counts no kill"
