#!/usr/bin/env bash
# A release larger than the memory that can be had is refused at once with nothing claimed: the
# report comes well within a second, the process's sizes (VmRSS, VmSize and their peaks) and the
# machine's MemAvailable do not move by anything like the amount, no child process is left and
# the caption stays. Tried against the machine's headroom (MemAvailable + SwapFree) and, where
# memory cgroups can be made, against a cgroup limit far below it.
#   20-refusal-over-headroom.sh [BUILD_DIR]
set -euo pipefail
source "$(dirname "$0")/../support/window.sh"
source "$(dirname "$0")/../support/cgroup.sh"
setup_paths "${1:-}"

kMaxMs=1000      # "at once": the refusal only reads a few kernel files (beyond showing a box)
kSlackMib=64     # what showing the report box may cost the process
kOthersMib=512   # what other programs may take from MemAvailable meanwhile

mib_delta() { echo $((($2 - $1) / 1024)); }

# refusal_case NAME AMOUNT_MB: the release of AMOUNT_MB must be refused as described above.
refusal_case() {
  local name=$1 amount=$2 caption before after availBefore availAfter field delta
  caption=$(title)
  type_amount "$amount"
  declare -A before after
  for field in VmRSS VmSize VmPeak VmHWM; do before[$field]=$(proc_status_kb "$PROG_PID" $field); done
  availBefore=$(meminfo_kb MemAvailable)
  if ! press_and_time_report 10; then
    alive "$PROG_PID" || fail "$name: the program ended during the $amount MB release"
    fail "$name: no report within 10 s for $amount MB (caption '$(title)')"
  fi
  for field in VmRSS VmSize VmPeak VmHWM; do after[$field]=$(proc_status_kb "$PROG_PID" $field); done
  availAfter=$(meminfo_kb MemAvailable)
  log "$name: $amount MB refused after ${ELAPSED_MS} ms;" \
    "VmRSS ${before[VmRSS]}->${after[VmRSS]} kB, VmSize ${before[VmSize]}->${after[VmSize]} kB," \
    "VmPeak ${before[VmPeak]}->${after[VmPeak]} kB, VmHWM ${before[VmHWM]}->${after[VmHWM]} kB," \
    "MemAvailable ${availBefore}->${availAfter} kB, children $(child_count "$PROG_PID")"
  ((ELAPSED_MS - boxMs < kMaxMs)) ||
    fail "$name: the refusal took ${ELAPSED_MS} ms, against ${boxMs} ms for a report of a wrong number"
  for field in VmRSS VmSize VmPeak VmHWM; do
    delta=$(mib_delta "${before[$field]}" "${after[$field]}")
    ((delta < kSlackMib)) || fail "$name: $field grew by $delta MiB: the block was claimed"
  done
  delta=$(mib_delta "$availAfter" "$availBefore")
  ((delta < kOthersMib)) || fail "$name: MemAvailable fell by $delta MiB"
  (($(child_count "$PROG_PID") == 0)) || fail "$name: a child process is running after the refusal"
  [[ $(title) == "$caption" ]] || fail "$name: the caption changed to '$(title)'"
  (($(report_box_count) == 1)) || fail "$name: $(report_box_count) report boxes; one was expected"
  same_report "$TMPD/known-report.rgb" || fail "$name: the report is not the allocation-failure report"
  close_report
  alive "$PROG_PID" || fail "$name: the program ended"
}

open_display
start_program "$PROG"
# How long a report takes to show when nothing is claimed at all: the text is no number.
type_amount abc
press_and_time_report 10 || fail "no report for the amount abc"
boxMs=$ELAPSED_MS
log "the report of the amount 'abc' showed after ${boxMs} ms"
close_report
# The allocation-failure report to match the others against: an amount no machine can back.
type_amount 2147483647
press_and_time_report 10 || fail "no report for an amount of 2147483647 MB"
report_picture "$TMPD/known-report.rgb"
log "2147483647 MB refused after ${ELAPSED_MS} ms"
close_report

headroomMib=$((($(meminfo_kb MemAvailable) + $(meminfo_kb SwapFree)) / 1024))
# Well over, so that memory others free meanwhile cannot bring it within reach.
refusal_case "machine headroom ($headroomMib MiB)" $((headroomMib + 4096))
refusal_case "twice the machine's memory" $(($(meminfo_kb MemTotal) / 512))
labels_tick 6 || fail "the labels stopped changing"
stop_program

if ! find_memory_cgroup; then
  log "SKIPPED the cgroup case: $CG_WHY"
  exit 0
fi
if ! make_cgroup "$CG_BASE" "memrelease-refusal-$$" $((600 << 20)); then
  log "SKIPPED the cgroup case: $CG_WHY"
  exit 0
fi
cgroup_wrapper "$CG_DIR"
start_program "${WRAP[@]}" "$PROG"
log "cgroup v$CG_VERSION $CG_DIR: limit 600 MiB, the program uses $(cgroup_usage_mib "$CG_DIR") MiB"
refusal_case "cgroup limit 600 MiB" 1000
kills=$(cgroup_oom_kills "$CG_DIR")
((kills == 0)) || fail "the kernel killed $kills processes in the cgroup"
