# Shared helpers of the fault and soak scripts that drive the real program under Xvfb: clean-up on
# exit, waiting with a deadline, the window and the report box, process figures, memory cgroups.
# Sourced by a script that has set PROG (the program) and, if it has one, BYSTANDER (the fixture).
# A script ends with exit 0 (passed), 77 (skipped, reason printed) or anything else (failed).
# shellcheck shell=bash

FAULTS_SKIP=77
REPORT_TITLE=Memrelease
RELEASING_CAPTION="記憶體釋放中…"
RELEASED_CAPTION="記憶體釋完成!!"

log() { printf '    %s\n' "$*"; }
fail() {
  printf '    FAIL: %s\n' "$*"
  exit 1
}
skip() {
  printf '    SKIP: %s\n' "$*"
  exit "$FAULTS_SKIP"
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

TMPD=$(mktemp -d /tmp/memrelease-faults.XXXXXX)
at_exit "rm -rf '$TMPD'"

# setup_paths [BUILD_DIR]: sets PROG and BYSTANDER (either may be preset in the environment);
# skips when the program is not built. The bystander is compiled here if the build lacks it.
setup_paths() {
  local root build
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  build=${1:-$root/build}
  : "${PROG:=$build/app/Memrelease}"
  [[ -x $PROG ]] || skip "the program is not built ($PROG)"
  : "${BYSTANDER:=$build/tests/support/memrelease_bystander}"
  if [[ ! -x $BYSTANDER ]]; then
    BYSTANDER=$TMPD/memrelease_bystander
    g++ -std=c++20 -O2 -o "$BYSTANDER" "$root/tests/support/linux/Bystander.cpp" ||
      fail "cannot build the bystander fixture"
  fi
}

now_ms() {
  local t=${EPOCHREALTIME//[.,]/}
  echo $((t / 1000))
}

# wait_for SECONDS COMMAND..., and start_xvfb, shared with the other scripts that drive a window.
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/xvfb.sh"

alive() { kill -0 "$1" 2>/dev/null && [[ $(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) != Z ]]; }

# Ends one of our own processes by its id: TERM, then KILL after 3 s.
stop_pid() {
  local pid=$1
  kill -0 "$pid" 2>/dev/null || return 0
  kill -TERM "$pid" 2>/dev/null || true
  wait_for 3 eval "! kill -0 $pid 2>/dev/null" || kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# ---- X display and the program's windows

# A private X display for the program; skips where the tools are missing.
open_display() {
  command -v Xvfb >/dev/null || skip "Xvfb is not installed"
  command -v xdotool >/dev/null || skip "xdotool is not installed"
  local started=0
  start_xvfb "$TMPD" || started=$?
  at_exit "stop_pid $xvfb_pid"
  ((started == 0)) || fail "Xvfb did not start: $(tail -3 "$TMPD/xvfb.log")"
}

# The visible top-level windows of the program, one id a line.
_program_windows() { xdotool search --onlyvisible --pid "$PROG_PID" 2>/dev/null || true; }

# The program's visible report boxes, one id a line.
report_boxes() {
  local w
  for w in $(_program_windows); do
    [[ $(xdotool getwindowname "$w" 2>/dev/null) == "$REPORT_TITLE" ]] && echo "$w"
  done
  return 0
}
report_box_count() { report_boxes | grep -c . || true; }

_find_main_window() {
  local w
  for w in $(_program_windows); do
    if [[ $(xdotool getwindowname "$w" 2>/dev/null) != "$REPORT_TITLE" ]]; then
      MAIN_WIN=$w
      return 0
    fi
  done
  return 1
}

title() { xdotool getwindowname "$MAIN_WIN" 2>/dev/null; }

# start_program [WRAPPER...]: starts PROG through WRAPPER (which must exec it, so that the process
# id stays the program's) and waits for its main window. Sets PROG_PID and MAIN_WIN.
start_program() {
  QT_QPA_PLATFORM=xcb LANG=C.UTF-8 "$@" "$PROG" >"$TMPD/program.log" 2>&1 &
  PROG_PID=$!
  at_exit "stop_pid $PROG_PID"
  wait_for 30 eval '_find_main_window || ! alive "$PROG_PID"' && alive "$PROG_PID" ||
    fail "no window of the program appeared: $(tail -5 "$TMPD/program.log")"
  # Let it settle: the first ticks come and the focus reaches the button.
  sleep 1.2
  wait_for 10 eval '[[ -n "$(title)" ]]' || fail "the window has no title"
}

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

# Closes the one open report box with Return; fails if there is none within SECONDS (default 10).
close_report() {
  local box
  wait_for "${1:-10}" eval '[[ -n "$(report_boxes)" ]]' || fail "no report box to close"
  box=$(report_boxes | head -1)
  xdotool windowfocus --sync "$box" 2>/dev/null || xdotool windowfocus "$box" 2>/dev/null || true
  xdotool key Return
  wait_for 10 eval '[[ -z "$(report_boxes)" ]]' || fail "the report box did not close on Return"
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
# and gives back memory (so the available figure is sure to move).
labels_tick() {
  local seconds=$1 before deadline stir stirPid
  command -v import >/dev/null || {
    log "(labels not checked: ImageMagick's import is missing)"
    return 0
  }
  window_picture "$TMPD/labels-before.rgb"
  deadline=$(($(now_ms) + seconds * 1000))
  stir=16
  while (($(now_ms) < deadline)); do
    "$BYSTANDER" "$stir" >/dev/null 2>&1 &
    stirPid=$!
    sleep 0.7
    stop_pid "$stirPid"
    window_changed "$TMPD/labels-before.rgb" && return 0
    stir=$((stir + 16))
  done
  return 1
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

# ---- the fixture that holds memory

# start_bystander MIB [WRAPPER...]: starts the fixture holding MIB touched mebibytes and waits
# until it has them. Sets BYSTANDER_PID.
start_bystander() {
  local mib=$1 out
  shift
  out=$TMPD/bystander.$RANDOM
  "$@" "$BYSTANDER" "$mib" >"$out" 2>&1 &
  BYSTANDER_PID=$!
  at_exit "stop_pid $BYSTANDER_PID"
  wait_for 30 grep -q ready "$out" || fail "the bystander did not get its $mib MiB: $(cat "$out")"
}

# ---- cgroups (v1: one hierarchy per controller; v2: the unified hierarchy)

# find_cgroup CONTROLLER: sets CG_CONTROLLER (memory or pids), CG_VERSION and CG_BASE (our own
# cgroup's folder for it); 1 with the reason in CG_WHY when there is none to use.
find_cgroup() {
  local path
  CG_CONTROLLER=$1
  if (($(id -u) != 0)); then
    CG_WHY="creating cgroups needs root"
    return 1
  fi
  path=$(awk -F: -v c="$1" '{n = split($2, cs, ","); for (i = 1; i <= n; i++) if (cs[i] == c) print $3}' /proc/self/cgroup)
  if [[ -n $path && -f /sys/fs/cgroup/$1$path/cgroup.procs ]]; then
    CG_VERSION=1
    CG_BASE=/sys/fs/cgroup/$1${path%/}
    return 0
  fi
  path=$(awk -F: '$1 == "0" {print $3}' /proc/self/cgroup)
  if [[ -n $path && -f /sys/fs/cgroup$path/cgroup.controllers ]] &&
    grep -qw "$1" "/sys/fs/cgroup$path/cgroup.controllers"; then
    CG_VERSION=2
    CG_BASE=/sys/fs/cgroup${path%/}
    return 0
  fi
  CG_WHY="no $1 cgroup controller is mounted for this process"
  return 1
}
find_memory_cgroup() { find_cgroup memory; }

# make_cgroup PARENT_DIR NAME LIMIT|max: creates a child cgroup of CG_CONTROLLER with the limit
# (bytes for memory, tasks for pids), removed on exit with whatever is still in it, and sets
# CG_DIR; 1 with the reason in CG_WHY when the machine does not allow it.
make_cgroup() {
  local parent=$1 limit=$3 limitFile
  CG_DIR=$1/$2
  if ! mkdir "$CG_DIR" 2>"$TMPD/cg.err"; then
    CG_WHY="cannot create a $CG_CONTROLLER cgroup in $parent: $(cat "$TMPD/cg.err")"
    return 1
  fi
  at_exit "remove_cgroup '$CG_DIR'"
  if [[ $CG_VERSION == 2 ]]; then
    # cgroup v2 allows no processes in a cgroup whose children have controllers, so this fails
    # where our own cgroup holds processes (anything but the root).
    if ! grep -qw "$CG_CONTROLLER" "$parent/cgroup.subtree_control" &&
      ! echo "+$CG_CONTROLLER" 2>"$TMPD/cg.err" >"$parent/cgroup.subtree_control"; then
      CG_WHY="cannot enable the $CG_CONTROLLER controller below $parent: $(cat "$TMPD/cg.err")"
      return 1
    fi
  fi
  case $CG_CONTROLLER/$CG_VERSION in
    memory/1)
      limitFile=memory.limit_in_bytes
      [[ $limit == max ]] && limit=-1
      ;;
    memory/2) limitFile=memory.max ;;
    pids/*) limitFile=pids.max ;;
  esac
  if ! echo "$limit" 2>"$TMPD/cg.err" >"$CG_DIR/$limitFile"; then
    CG_WHY="cannot set $limitFile: $(cat "$TMPD/cg.err")"
    return 1
  fi
  [[ $CG_CONTROLLER/$CG_VERSION != memory/2 ]] || echo 0 2>/dev/null >"$CG_DIR/memory.swap.max" || true
}

# The memory the cgroup's processes use now, in MiB.
cgroup_usage_mib() {
  if [[ $CG_VERSION == 1 ]]; then
    echo $(($(cat "$1/memory.usage_in_bytes") >> 20))
  else
    echo $(($(cat "$1/memory.current") >> 20))
  fi
}

# Kills what is still in the cgroup (only processes this script put there) and removes it.
remove_cgroup() {
  local dir=$1 sub pid
  [[ -d $dir ]] || return 0
  for sub in "$dir"/*/; do [[ -f $sub/cgroup.procs ]] && remove_cgroup "${sub%/}"; done
  for pid in $(cat "$dir/cgroup.procs" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null || true; done
  wait_for 5 eval "[[ -z \"\$(cat '$dir/cgroup.procs' 2>/dev/null)\" ]]" || true
  rmdir "$dir" 2>/dev/null || true
}

# Sets WRAP to a command prefix for start_program / start_bystander that moves the process into
# the cgroup DIR before it runs: start_program "${WRAP[@]}".
cgroup_wrapper() { WRAP=(sh -c 'echo $$ >"$0/cgroup.procs" && exec "$@"' "$1"); }

# The number of OOM kills in the cgroup so far.
cgroup_oom_kills() {
  if [[ $CG_VERSION == 1 ]]; then
    awk '$1 == "oom_kill" {print $2}' "$1/memory.oom_control"
  else
    awk '$1 == "oom_kill" {print $2}' "$1/memory.events"
  fi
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
