#!/usr/bin/env bash
# In the virtual machine, as root, from the job service at boot: installs the program's .deb, then
# runs the program as the user in a scope (guest-releases.sh) with no swap, with a 1 GiB swap file
# and with 1 GiB of zram, setting the swap up when it asks; after each, checks that neither the
# kernel nor systemd-oomd killed anything, and runs the release's safety tests (inside a systemd
# unit, and inside the user's scope); then has the kernel kill the program's child in a user
# scope, a user service and the whole machine (guest-kills.sh), checking the kernel's log. Writes
# the results and what the guest saw to the host's share, and powers off.
set -uo pipefail
source /mnt/host/guest-start.sh
uid=$(id -u "$user")
userOut=/tmp/memrelease-vm-out
# With them the starved-child case, whose late program asks for memory while the killed child's
# pages are being freed: the child refuses huge pages there, which transparent_hugepage "always"
# had given it, and which had got that late program killed too in one run of four.
filter='CgroupProtection*:*ForkFailure*'

say() { echo "[$(uptime_s)] $*"; }
check() {  # check NAME COMMAND...: records PASS or FAIL
  local name=$1
  shift
  if "$@"; then result "PASS $name"; else result "FAIL $name"; fi
}
as_user() {
  runuser -u "$user" -- env XDG_RUNTIME_DIR=/run/user/$uid \
    DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/$uid/bus "$@"
}
vmstat_oom() { awk '$1 == "oom_kill" {print $2}' /proc/vmstat; }
dmesg_oom() { dmesg | grep -cE 'invoked oom-killer|Out of memory|oom-kill:|Killed process' || true; }
oomd_kills() { journalctl -q -o cat -u systemd-oomd | grep -ciE 'killed|kill ' || true; }

finish() {
  say "job done"
  {
    echo "== systemd-oomd: $(systemctl is-active systemd-oomd)"
    oomctl dump 2>&1 | head -60
    echo "== journal of systemd-oomd"
    journalctl -q -o short-monotonic -u systemd-oomd
    echo "== kernel log: OOM lines"
    dmesg | grep -E 'invoked oom-killer|Out of memory|oom-kill:|Killed process' || echo "(none)"
  } >"$out/guest-state.txt" 2>&1
  cp -r "$userOut"/. "$out"/ 2>/dev/null || true
  echo "JOB done" >>"$results"
  sync
  systemctl poweroff --no-block
  exit 0
}

say "job started; kernel $(uname -r), $(systemctl --version | head -1)"
result "TIME job-start $(uptime_s)"
result "INFO cgroup: $(stat -fc %T /sys/fs/cgroup); systemd-oomd: $(systemctl is-active systemd-oomd)"
result "INFO release: $(. /etc/os-release && echo "$PRETTY_NAME")"
# dpkg unpacks a package whose dependencies are not met, and fails: its status says which.
dpkg -i "$share/memrelease.deb" >"$out/dpkg.log" 2>&1
check "the .deb installs, its dependencies met (dpkg exit $?)" \
  test "$(dpkg-query -W -f '${db:Status-Status}' memrelease)" = installed -a -x /usr/bin/Memrelease
[[ -x /usr/bin/Memrelease ]] || finish
# The user's manager runs from boot (linger) and this job is ordered after it: starting it again
# waits until it is up (it tells systemd when it is), or fails. Its bus comes with
# dbus-user-session.
check "the user's manager is up" systemctl start "user@$uid.service"
check "the user's bus is there" test -S "/run/user/$uid/bus"
check "the user's manager runs, with the memory controller delegated" \
  grep -qw memory "/sys/fs/cgroup/user.slice/user-$uid.slice/user@$uid.service/cgroup.controllers"
result "INFO user@$uid.service controllers: $(cat "/sys/fs/cgroup/user.slice/user-$uid.slice/user@$uid.service/cgroup.controllers")"
result "INFO oomd watches: $(oomctl dump 2>/dev/null | grep -E 'Path:' | tr -s ' \t' ' ' | tr '\n' ';')"
install -d -o "$user" "$userOut"

swap_none() { :; }
swap_file() {
  fallocate -l 1G /swapfile && chmod 600 /swapfile && mkswap -q /swapfile && swapon /swapfile
}
swap_zram() {
  local dev
  # udev probes a new block device as it appears, and zram takes no size while the device is open
  # ("Device or resource busy"): the size is set once udev is done with it. The compression is
  # the kernel's default, built into each release's kernel (Debian 12: lzo-rle, Debian 13: lz4).
  modprobe zram && udevadm settle && dev=$(zramctl --find --size 1G) &&
    mkswap -q "$dev" && swapon -p 100 "$dev" &&
    result "INFO zram: $dev, compression $(sed 's/.*\[\(.*\)\].*/\1/' "/sys/block/${dev#/dev/}/comp_algorithm")"
}
swap_off() {
  swapoff -a
  rm -f /swapfile
  for dev in /dev/zram*; do [[ -b $dev ]] && zramctl --reset "$dev"; done
  return 0
}

run_unit_tests() {  # run_unit_tests MODE unit|scope
  local mode=$1 where=$2 start=$SECONDS env=(CI=true) status=0
  [[ $mode == none ]] || env+=(MEMRELEASE_TESTS_NEED_SWAP=1)
  if [[ $where == unit ]]; then
    systemd-run --wait --pipe --quiet --collect -p Delegate=yes "${env[@]/#/--setenv=}" \
      "$share/os_linux_tests" --gtest_filter="$filter" >"$out/$mode-tests-$where.log" 2>&1 || status=$?
  else
    as_user env "${env[@]}" systemd-run --user --scope --quiet -p Delegate=yes \
      "$share/os_linux_tests" --gtest_filter="$filter" >"$out/$mode-tests-$where.log" 2>&1 || status=$?
  fi
  check "$mode: safety tests in the $where (exit $status)" test "$status" = 0
  result "TIME $mode-tests-$where $((SECONDS - start)) s"
  grep -E '^\[  (PASSED|FAILED|SKIPPED) ' "$out/$mode-tests-$where.log" |
    sed "s/^/INFO $mode tests in the $where: /" >>"$results"
}

# What guest-releases.sh asks for, through two FIFOs: "swap MODE" before a mode's releases and
# "checked MODE" after them (the kernel's and systemd-oomd's kills, then the unit tests: in a system
# unit without swap, in the user's scope with each swap). The tests make cgroups below their own,
# so their unit and scope are delegated (Delegate=yes), as systemd asks of such programs.
serve() {
  local request mode oomBefore=0 dmesgBefore=0
  while read -r request mode <"$control/to-root"; do
    case $request in
      swap)
        say "swap: $mode"
        swap_off
        check "$mode: swap set up" "swap_$mode" 2>"$out/$mode-swap.log"
        [[ ! -s $out/$mode-swap.log ]] ||
          result "INFO $mode: swap set-up said: $(tr '\n' ' ' <"$out/$mode-swap.log")"
        result "INFO $mode: swap $(swapon --show=NAME,TYPE,SIZE --noheadings | tr -s ' ' | tr '\n' ';')" \
          "$(free -m | awk '/Mem:/ {print "MemTotal " $2 " MiB, available " $7 " MiB"}')"
        oomBefore=$(vmstat_oom)
        dmesgBefore=$(dmesg_oom)
        modeStart=$SECONDS
        ;;
      checked)
        result "TIME $mode-releases $((SECONDS - modeStart)) s"
        check "$mode: the kernel killed nothing (/proc/vmstat oom_kill)" test "$(vmstat_oom)" = "$oomBefore"
        check "$mode: the kernel logged no OOM kill" test "$(dmesg_oom)" = "$dmesgBefore"
        if [[ $mode == none ]]; then run_unit_tests "$mode" unit; else run_unit_tests "$mode" scope; fi
        check "$mode: systemd-oomd killed nothing" test "$(oomd_kills)" = 0
        ;;
    esac
    echo ok >"$control/to-user"
  done
}

control=/run/memrelease-vm
mkdir -p "$control"
mkfifo "$control/to-root" "$control/to-user"
chown "$user" "$control" "$control/to-root" "$control/to-user"
serve &
server=$!
start=$SECONDS
as_user systemd-run --user --scope --quiet bash "$share/guest-releases.sh" "$userOut" "$control" \
  none file zram >"$out/releases.log" 2>&1
status=$?
kill "$server" 2>/dev/null
sed -n 's/^RESULT //p' "$out/releases.log" >>"$results"
check "guest-releases.sh ended well (exit $status)" test "$status" = 0
result "TIME releases-and-tests $((SECONDS - start)) s"
swap_off

# The kernel kills the real program's child (guest-kills.sh), with transparent huge pages as
# Debian's kernel ships them: in a user scope as a terminal starts one, in a user service, and
# with the whole machine short of memory; each kind KILL_RUNS times. Every kill that the kernel
# logs must be of the release's child.
killed_pids() { dmesg | sed -n 's/.*Killed process \([0-9]*\).*/\1/p'; }
kill_case() {  # kill_case KIND RUN
  local kind=$1 run=$2 file=$userOut/kills-$1-$2 before status=0 start=$SECONDS child pids
  before=$(killed_pids | wc -l)
  : >"$file" && chown "$user" "$file"
  case $kind in
    scope)
      as_user systemd-run --user --scope --quiet -p MemoryMax=1G -p MemorySwapMax=0 \
        bash "$share/guest-kills.sh" "$file" "$kind" >>"$out/kills.log" 2>&1 || status=$?
      ;;
    service)
      as_user systemd-run --user --quiet --wait --pipe -p MemoryMax=1G -p MemorySwapMax=0 \
        bash "$share/guest-kills.sh" "$file" "$kind" >>"$out/kills.log" 2>&1 || status=$?
      ;;
    machine)
      as_user systemd-run --user --scope --quiet \
        bash "$share/guest-kills.sh" "$file" "$kind" >>"$out/kills.log" 2>&1 || status=$?
      ;;
  esac
  sed -n 's/^\(PASS\|FAIL\|INFO\) \([a-z]*\): /\1 \2 run '"$run"': /p' "$file" >>"$results"
  child=$(sed -n 's/^CHILD //p' "$file")
  pids=$(killed_pids | tail -n +$((before + 1)) | tr '\n' ' ')
  check "$kind run $run: guest-kills.sh ended well (exit $status)" test "$status" = 0
  check "$kind run $run: the kernel killed the release's child ($child) and no one else (killed: $pids)" \
    test -n "$child" -a "$pids" = "$child "
  result "TIME kill-$kind-$run $((SECONDS - start)) s"
}
killRuns=$(cat "$share/kill-runs" 2>/dev/null || echo 2)
result "INFO transparent huge pages: $(cat /sys/kernel/mm/transparent_hugepage/enabled)"
for kind in scope service machine; do
  for ((run = 1; run <= killRuns; run++)); do kill_case "$kind" "$run"; done
done
finish
