#!/usr/bin/env bash
# In the virtual machine, as the user inside a systemd scope: the installed program on Xvfb beside
# a bystander holding 300 MB, driven with xdotool through releases that must be done and releases
# that must be refused, with each swap set-up in turn; after each, the bystander must live and the
# scope must count no OOM kill. The program and the bystander run once for all: between the
# steps the scope's limits are changed (systemctl --user set-property), and guest-job.sh, asked
# through two FIFOs in CONTROL_DIR, sets up the swap and checks what only root can see.
#   guest-releases.sh OUT_DIR CONTROL_DIR MODE...   (MODE: none, file or zram)
# For each mode:
#  - with MemoryMax=1G and MemorySwapMax=0 on the scope, one release that fits below the limit and
#    one that does not;
#  - without limits: with swap, a release beyond the available memory but within available +
#    swap, which must be done, then one beyond available + swap; without swap, one beyond the
#    available memory. Those beyond must be refused.
# Prints "RESULT PASS|FAIL name: detail" lines; exits 1 on the first failure.
set -euo pipefail
out=$1
control=$2
shift 2
kind=setup
source "$(dirname "$0")/guest-setup.sh"
scope=$(basename "$cg")
mib() { echo $(($1 >> 20)); }
kb_mib() { echo $(($(meminfo_kb "$1") / 1024)); }
passed() { echo "RESULT PASS $mode: $kind: $*"; }
fail() {
  echo "RESULT FAIL ${mode:-}: $kind: $*"
  [[ -s ${TMPD:-}/program.log ]] && sed 's/^/      program: /' "$TMPD/program.log" | tail -20
  exit 1
}

# The report box's pixels by xwd (ImageMagick is not in the guest): the end of the dump, after
# its header and colour map.
report_picture() {
  local box w h
  box=$(report_boxes | head -1)
  [[ -n $box ]] || return 1
  read -r w h <<<"$(xwininfo -id "$box" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w, h}')"
  xwd -silent -id "$box" | tail -c $((w * h * 4)) >"$1"
}

# Samples of the machine's memory every 0.5 s while a release runs, for the report.
start_sampler() {
  (
    while :; do
      echo "$(now_ms) MemAvailable=$(kb_mib MemAvailable) SwapFree=$(kb_mib SwapFree)" \
        "Writeback=$(($(meminfo_kb Writeback) / 1024)) SwapCached=$(kb_mib SwapCached)" \
        "pswpout=$(awk '$1 == "pswpout" {print $2}' /proc/vmstat)"
      sleep 0.5
    done
  ) >"$out/$mode-samples.txt" 2>&1 &
  SAMPLER_PID=$!
  at_exit "stop_pid $SAMPLER_PID"
}

expect_released() {
  local name=$1 amount=$2 limit=$3 start
  watch_captions
  type_amount "$amount"
  start=$(now_ms)
  press_button
  _ended() { tail -n +2 "$TMPD/captions" | grep -q "\"$RELEASED_CAPTION\"" || [[ -n $(report_boxes) ]]; }
  wait_for "$limit" _ended || fail "$name: $amount MB: no end within $limit s (caption '$(title)')"
  [[ -z $(report_boxes) ]] ||
    fail "$name: $amount MB was stopped with the report after $(($(now_ms) - start)) ms" \
      "(MemAvailable $(kb_mib MemAvailable) MiB, SwapFree $(kb_mib SwapFree) MiB)"
  check_release_captions 5
  passed "$name: $amount MB done in $(($(now_ms) - start)) ms"
}

expect_refused() {
  local name=$1 amount=$2 caption
  caption=$(title)
  type_amount "$amount"
  press_and_time_report 60 || fail "$name: $amount MB: no report within 60 s (caption '$(title)')"
  same_report "$TMPD/known-report.px" || fail "$name: $amount MB: not the allocation-failure report"
  [[ $(title) == "$caption" ]] || fail "$name: $amount MB: the caption changed to '$(title)'"
  close_report 30
  passed "$name: $amount MB refused with the report after $ELAPSED_MS ms"
}

# ask ROOT_REQUEST...: sends a request to guest-job.sh and waits for its answer.
ask() {
  local answer
  echo "$*" >"$control/to-root"
  read -r answer <"$control/to-user"
  [[ $answer == ok* ]] || fail "guest-job.sh: $* -> $answer"
}

limits() { systemctl --user set-property --runtime "$scope" "$@" || fail "set-property $*"; }

mkdir -p "$out"
mode=setup
open_display
start_bystander 300
held=$BYSTANDER_PID
start_program "$PROG"
# The allocation-failure report ("External exception EEFFACE.") to match the others against.
type_amount 2147483647
press_and_time_report 60 || fail "no report for 2147483647 MB"
report_picture "$TMPD/known-report.px"
# The box as the whole screen shows it and as its own window does (there is no compositor and
# no window manager here).
box=$(report_boxes | head -1)
xwd -silent -root >"$out/screen-with-report.xwd"
xwd -silent -id "$box" >"$out/report-window.xwd"
close_report 30

for mode in "$@"; do
  ask swap "$mode"
  kind=scope
  limits MemoryMax=1G MemorySwapMax=0
  limit=$(cat "$cg/memory.max")
  used=$(cgroup_usage_mib "$cg")
  # What the program's rule leaves for a release below the limit: the limit, less what the
  # scope uses, less the reserve (64 MiB and 1/64 of the limit).
  room=$(($(mib "$limit") - used - 64 - $(mib "$limit") / 64))
  echo "    $mode: scope $scope: memory.max $(mib "$limit") MiB, memory.swap.max" \
    "$(cat "$cg/memory.swap.max"), used $used MiB, room $room MiB"
  ((room > 200)) || fail "only $room MiB of room in the scope"
  expect_released "fits below the scope's limit" $((room - 128)) 120
  expect_refused "over the scope's limit" $((room + 200))

  kind=machine
  limits MemoryMax=infinity MemorySwapMax=infinity
  total=$(kb_mib MemTotal)
  avail=$(kb_mib MemAvailable)
  swapFree=$(kb_mib SwapFree)
  reserve=$((64 + total / 64))
  echo "    $mode: machine: MemTotal $total MiB, MemAvailable $avail MiB, SwapFree $swapFree MiB," \
    "reserve $reserve MiB"
  if ((swapFree > 0)); then
    # Beyond the available memory by half the free swap, less the reserve and the tenth of the
    # memory and the swap that the program leaves for systemd-oomd's sake: within available +
    # swap by the other half.
    oomdLine=$(((total + $(kb_mib SwapTotal)) / 10))
    big=$((avail - reserve - oomdLine + swapFree / 2))
    ((big > avail)) || fail "too little swap for a release beyond the available memory"
    start_sampler
    expect_released "beyond available ($avail MiB), within available + swap ($((avail + swapFree)) MiB)" \
      "$big" 300
    stop_pid "$SAMPLER_PID"
    expect_refused "beyond available + swap" $(($(kb_mib MemAvailable) + $(kb_mib SwapFree) + 200))
  else
    expect_refused "beyond the available memory, no swap" $((avail + 200))
  fi

  alive "$held" || fail "the bystander was killed"
  kills=$(cgroup_oom_kills "$cg")
  echo "    $mode: memory.events: $(tr '\n' ' ' <"$cg/memory.events")"
  echo "    $mode: memory.swap.events: $(tr '\n' ' ' <"$cg/memory.swap.events")"
  ((kills == 0)) || fail "memory.events counts $kills OOM kills"
  passed "the bystander lives, memory.events oom_kill 0"
  ask checked "$mode"
done
stop_program
