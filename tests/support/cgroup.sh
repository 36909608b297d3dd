# Memory and pids cgroups for the fault scripts, made below the script's own and removed at exit,
# and the bystander fixture (another program holding touched memory). The C++ tests have the same
# in tests/support/linux/Processes.h, which on cgroup v2 also moves the processes of its own group
# into a leaf group first; here a v2 group that holds processes (anything but the root) cannot
# hand a controller down, and the scripts that need one skip with that reason. Source it after
# window.sh, with BYSTANDER set (setup_paths sets it).
# shellcheck shell=bash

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

# _cgroup_dir 1|2 CONTROLLER: this process's cgroup directory in the v1 hierarchy of CONTROLLER
# or in the v2 hierarchy, as the program finds it: asked of memrelease_cgroups, a test-only tool
# over the program's own discovery, which lies beside the bystander fixture (MEMRELEASE_CGROUPS
# names another). Prints nothing when the hierarchy is not mounted or its mount does not contain
# our cgroup.
_cgroup_dir() {
  local tool=${MEMRELEASE_CGROUPS:-$(dirname "${BYSTANDER:?the bystander fixture is not set}")/memrelease_cgroups}
  [[ -x $tool ]] || fail "the cgroup tool is not built ($tool): build a tree with the tests"
  "$tool" "$2" | awk -v version="$1" '$1 == version { print substr($0, 3); exit }'
}

# find_cgroup CONTROLLER: sets CG_CONTROLLER (memory or pids), CG_VERSION and CG_BASE (our own
# cgroup's folder for it); 1 with the reason in CG_WHY when there is none to use.
find_cgroup() {
  local dir
  CG_CONTROLLER=$1
  if (($(id -u) != 0)); then
    CG_WHY="creating cgroups needs root"
    return 1
  fi
  dir=$(_cgroup_dir 1 "$1")
  if [[ -n $dir && -f $dir/cgroup.procs ]]; then
    CG_VERSION=1
    CG_BASE=$dir
    return 0
  fi
  dir=$(_cgroup_dir 2 "$1")
  if [[ -n $dir && -f $dir/cgroup.controllers ]] && grep -qw "$1" "$dir/cgroup.controllers"; then
    CG_VERSION=2
    CG_BASE=$dir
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
# the cgroup DIR before it runs: start_program "${WRAP[@]}" "$PROG".
cgroup_wrapper() { WRAP=(sh -c 'echo $$ >"$0/cgroup.procs" && exec "$@"' "$1"); }

# The number of OOM kills in the cgroup so far.
cgroup_oom_kills() {
  if [[ $CG_VERSION == 1 ]]; then
    awk '$1 == "oom_kill" {print $2}' "$1/memory.oom_control"
  else
    awk '$1 == "oom_kill" {print $2}' "$1/memory.events"
  fi
}
