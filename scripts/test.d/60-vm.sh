#!/usr/bin/env bash
# CI stage: the release on the systems its users run, in a Debian 12 "bookworm" and a Debian 13
# "trixie" virtual machine under qemu (TCG: no KVM needed), each made from its release's packages
# alone: Debian's kernel, cgroup v2, systemd with a lingering user whose manager has the memory
# controller delegated, systemd-oomd with its package's defaults. Each guest installs the .deb of
# the build (made on Debian 12, it is the one .deb of both releases) and runs the program as the
# user in scopes beside a bystander, with no swap, a 1 GiB swap file and 1 GiB of zram (one boot;
# see tests/vm/guest-job.sh), and the release's safety tests (os_linux_tests, copied in) inside a
# systemd unit and inside the user's scope; then the kernel kills the program's child in a user
# scope, a user service and the whole machine (tests/vm/guest-kills.sh, MEMRELEASE_VM_KILL_RUNS
# times each, default 2). The guests boot one after the other; MEMRELEASE_VM_RELEASES (default
# "bookworm trixie") chooses them. Fails on any failed check of either; bounded to 20 minutes.
#   60-vm.sh [BUILD_DIR]   (default: build, the plain build of scripts/test.sh)
# Each root file system is cached in MEMRELEASE_VM_CACHE (default ~/.cache/memrelease-vm) under a
# key of its release, its package list and scripts/lib/vm-rootfs.sh, one per release; a fresh
# machine builds them (about 1 minute each).
set -uo pipefail
cd "$(dirname "$0")/../.."
kLimitSeconds=${MEMRELEASE_VM_LIMIT:-1200}
source scripts/lib/bounded.sh
bounded_stage "$kLimitSeconds" vm "$0" "$@"
build=${1:-build}
read -ra releases <<<"${MEMRELEASE_VM_RELEASES:-bookworm trixie}"
for suite in "${releases[@]}"; do
  [[ $suite == bookworm || $suite == trixie ]] || {
    echo "vm: FAILED: MEMRELEASE_VM_RELEASES: no guest of release '$suite' (bookworm, trixie)" >&2
    exit 1
  }
done
cache=${MEMRELEASE_VM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/memrelease-vm}
source scripts/lib/packages.sh
source scripts/lib/vm-rootfs.sh
say() { echo "   [$SECONDS s] $*"; }

# A stage that cannot run here is skipped with its reason, but fails under CI (skip.sh).
for tool in mmdebstrap qemu-system-x86_64 mke2fs; do
  command -v "$tool" >/dev/null || cannot_run vm "$tool is not installed (scripts/setup.sh installs it)"
done
(($(id -u) == 0)) || cannot_run vm "mmdebstrap's root mode and mke2fs -d need root"

tests=$build/tests/os/linux/os_linux_tests
bystander=$build/tests/support/memrelease_bystander
cgroups=$build/tests/support/memrelease_cgroups
facts=$build/window-facts.json
[[ -x $build/app/Memrelease && -x $tests && -x $bystander && -x $cgroups && -f $facts ]] ||
  bash scripts/build.sh default
deb=$(tree_deb "$build")

work=$(mktemp -d /tmp/memrelease-vm.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The .deb's dependencies, by name: each guest's image holds them (on Debian 13 a dependency on
# Debian 12's name of a library renamed there, libqt6core6, is met by its new package,
# libqt6core6t64, which provides it).
mapfile -t depends < <(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/|.*//; s/(.*//; s/ //g' | grep .)

# guest_fail MESSAGE: says that this guest failed (the stage goes on with the next one).
guest_fail() { echo "vm: $suite: FAILED: $*" >&2; }

# run_guest SUITE: makes or reuses the guest of release SUITE, boots it once and checks what it saw.
run_guest() {
  local suite=$1 dir=$work/$1 guestStart=$SECONDS bootStart qemuStatus share results log
  mkdir -p "$dir"
  say "$suite: root file system"
  vm_image "$cache" "$suite" "${depends[@]}" >"$dir/rootfs.log" 2>&1 || {
    tail -30 "$dir/rootfs.log"
    vm_clear_cache "$cache" "$suite"
    guest_fail "the root file system could not be made"; return 1
  }
  if ((VM_BUILT)); then say "$suite: made $VM_DIR ($(du -sh --apparent-size "$VM_DIR/root.img" | cut -f1))"; else say "$suite: cached: $VM_DIR"; fi

  # What the guest gets through the share: its scripts with the helpers they source, the window's
  # facts where window.sh looks for them, the .deb, the tests and their fixture with the cgroup
  # tool beside it; it writes its results into out/.
  share=$dir/share
  mkdir -p "$share/tests/support" "$share/scripts/lib" "$share/build" "$share/out"
  cp tests/vm/guest-job.sh tests/vm/guest-setup.sh tests/vm/guest-releases.sh tests/vm/guest-kills.sh \
    "$share/"
  # How often each kind of kill case runs (MEMRELEASE_VM_KILL_RUNS, default 2).
  echo "${MEMRELEASE_VM_KILL_RUNS:-2}" >"$share/kill-runs"
  cp tests/support/window.sh tests/support/cgroup.sh "$share/tests/support/"
  cp scripts/lib/xvfb.sh scripts/lib/fail.sh "$share/scripts/lib/"
  cp "$deb" "$share/memrelease.deb"
  cp "$facts" "$share/build/"
  cp "$tests" "$bystander" "$cgroups" "$share/"
  chmod -R a+rX "$share"

  say "$suite: boot (qemu, TCG, 2 CPUs, 2 GiB)"
  bootStart=$SECONDS
  timeout $((kLimitSeconds - SECONDS - 30)) qemu-system-x86_64 \
    -nodefaults -accel tcg,thread=multi -cpu qemu64 -smp 2 -m 2G \
    -display none -monitor none -serial "file:$dir/serial.log" -no-reboot -nic none \
    -kernel "$VM_DIR/vmlinuz" -initrd "$VM_DIR/initrd.img" \
    -append "root=/dev/vda rw console=ttyS0 quiet loglevel=4 mitigations=off systemd.show_status=0" \
    -drive "file=$VM_DIR/root.img,format=raw,if=virtio,snapshot=on" \
    -virtfs "local,path=$share,mount_tag=host,security_model=none,id=host"
  qemuStatus=$?
  say "$suite: the guest ended (qemu exit $qemuStatus) after $((SECONDS - bootStart)) s"

  results=$share/out/results
  if [[ ! -s $results ]]; then
    tail -40 "$dir/serial.log"
    guest_fail "the guest wrote no results"; return 1
  fi
  echo "-- what the $suite guest saw"
  grep -E '^(TIME|INFO) ' "$results" | sed 's/^/   /'
  grep -E '^    ' "$share/out/releases.log" 2>/dev/null | sed 's/^ */   /'
  sed 's/^/   /' "$share/out/guest-state.txt" 2>/dev/null | tail -40
  echo "-- checks ($suite)"
  grep -E '^(PASS|FAIL) ' "$results" | sed 's/^/   /'
  if [[ -n ${MEMRELEASE_VM_KEEP:-} ]]; then
    mkdir -p "$MEMRELEASE_VM_KEEP/$suite" && cp -r "$share/out/." "$dir/serial.log" "$MEMRELEASE_VM_KEEP/$suite/"
  fi
  if ! grep -q '^JOB done' "$results"; then
    tail -40 "$dir/serial.log"
    guest_fail "the guest's job did not end"; return 1
  fi
  if grep -q '^FAIL ' "$results"; then
    for log in "$share"/out/*tests*.log; do
      grep -q 'FAILED' "$log" && { echo "-- $(basename "$log")"; grep -B5 -A2 'Failure\|FAILED' "$log" | head -60; }
    done
    guest_fail "$(grep -c '^FAIL ' "$results") checks failed in the guest"; return 1
  fi
  echo "vm: $suite: PASS: $(grep -c '^PASS ' "$results") checks in $((SECONDS - guestStart)) s (boot and runs $((SECONDS - bootStart)) s)"
}

failed=()
for suite in "${releases[@]}"; do
  run_guest "$suite" || failed+=("$suite")
done
((${#failed[@]} == 0)) || fail "the guest of ${failed[*]} failed"
echo "vm: PASS: ${releases[*]} in $SECONDS s"
