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
# times each, default 2). Where this machine's kernel runs no 32-bit x86 code, a third guest,
# win32 (Debian 12 with i386 multiarch and 32-bit wine, 4 GiB), runs the i686 Windows program's
# tests instead of stage 30 (tests/vm/guest-win32.sh). The guests boot one after the other;
# MEMRELEASE_VM_RELEASES (default "bookworm trixie", and win32 where it is needed) chooses them.
# Fails on any failed check of any; bounded to 20 minutes, 35 with the win32 guest.
#   60-vm.sh [BUILD_DIR]   (default: build, the plain build of scripts/test.sh)
# Each root file system is cached in MEMRELEASE_VM_CACHE (default ~/.cache/memrelease-vm) under a
# key of its guest, its release, its package list and scripts/lib/vm-rootfs.sh, one per guest; a
# fresh machine builds them (about 1 minute each).
set -uo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/wine32.sh
guests="bookworm trixie"
wine32_kernel_refuses && guests+=" win32"
read -ra guests <<<"${MEMRELEASE_VM_RELEASES:-$guests}"
kLimitSeconds=${MEMRELEASE_VM_LIMIT:-1200}
[[ " ${guests[*]} " != *" win32 "* ]] || kLimitSeconds=${MEMRELEASE_VM_LIMIT:-2100}
source scripts/lib/bounded.sh
bounded_stage "$kLimitSeconds" vm "$0" "$@"
build=${1:-build}
for guest in "${guests[@]}"; do
  [[ $guest == bookworm || $guest == trixie || $guest == win32 ]] || {
    echo "vm: FAILED: MEMRELEASE_VM_RELEASES: no guest '$guest' (bookworm, trixie, win32)" >&2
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
describe=$build/tests/support/memrelease_describe
[[ -x $build/app/Memrelease && -x $tests && -x $bystander && -x $cgroups && -f $facts && -x $describe ]] ||
  bash scripts/build.sh default
deb=$(tree_deb "$build")

work=$(mktemp -d /tmp/memrelease-vm.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The .deb's dependencies, by name: each guest's image holds them (on Debian 13 a dependency on
# Debian 12's name of a library renamed there, libqt6core6, is met by its new package,
# libqt6core6t64, which provides it).
mapfile -t depends < <(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/|.*//; s/(.*//; s/ //g' | grep .)

# guest_fail MESSAGE: says that this guest failed (the stage goes on with the next one).
guest_fail() { echo "vm: $guest: FAILED: $*" >&2; }

# share_release SHARE: what a release guest gets through the share: its scripts with the helpers
# they source, the window's facts where window.sh looks for them, the .deb, the tests and their
# fixture with the cgroup tool beside it.
share_release() {
  local share=$1
  mkdir -p "$share/tests/support" "$share/scripts/lib" "$share/build"
  cp tests/vm/guest-job.sh tests/vm/guest-setup.sh tests/vm/guest-releases.sh tests/vm/guest-kills.sh \
    "$share/"
  # How often each kind of kill case runs (MEMRELEASE_VM_KILL_RUNS, default 2).
  echo "${MEMRELEASE_VM_KILL_RUNS:-2}" >"$share/kill-runs"
  cp tests/support/window.sh tests/support/cgroup.sh "$share/tests/support/"
  cp scripts/lib/xvfb.sh scripts/lib/fail.sh "$share/scripts/lib/"
  cp "$deb" "$share/memrelease.deb"
  cp "$facts" "$share/build/"
  cp "$tests" "$bystander" "$cgroups" "$share/"
}

# share_win32 SHARE: what the win32 guest gets: the repository's scripts, the window's facts and
# exporter, the i686 program and its test programs (the rest of the build tree stays here), the
# .exe out of the release archive where dist/ is of this commit, the random input's seeds, the
# Marlett font.
share_win32() {
  local share=$1 repo=$1/repo win32=build-win32 zip
  [[ -f $win32/app/windows/Memrelease.exe ]] || bash scripts/build.sh win32 >/dev/null
  mkdir -p "$repo/build/tests/support" "$repo/$win32"
  cp tests/vm/guest-win32.sh "$share/guest-job.sh"
  cp -r tests scripts "$repo/"
  cp "$facts" "$repo/build/"
  cp "$describe" "$repo/build/tests/support/"
  (cd "$win32" && find app tests -name '*.exe' -print0 | tar -c --null -T -) | tar -x -C "$repo/$win32"
  zip=$(compgen -G "dist/memrelease-*-win32.zip" | head -1)
  if [[ -n $zip ]] && grep -q "^commit  *$(git rev-parse HEAD)" dist/BUILD-RECORD.txt 2>/dev/null; then
    unzip -jq "$zip" '*/Memrelease.exe' -d "$repo/dist-win32"
  fi
  new_seed "vm (win32 guest): random input"
  echo "21 22 $new_seed" >"$share/seeds"
  cp "${MEMRELEASE_MARLETT:-/usr/local/share/memrelease/wine-fonts/marlett.ttf}" "$share/marlett.ttf"
}

# run_guest GUEST: makes or reuses the image of GUEST, boots it once and checks what it saw.
run_guest() {
  local guest=$1 dir=$work/$1 guestStart=$SECONDS bootStart qemuStatus share results log
  local suite=$1 memory=2G packages=("${depends[@]}")
  if [[ $guest == win32 ]]; then
    suite=bookworm memory=4G
    # The .deb's libraries serve the exporter that the random input asks, Python its driver.
    packages+=(wine64 wine32:i386 imagemagick python3)
  fi
  mkdir -p "$dir"
  say "$guest: root file system ($suite)"
  vm_image "$cache" "$guest" "$suite" "${packages[@]}" >"$dir/rootfs.log" 2>&1 || {
    tail -30 "$dir/rootfs.log"
    vm_clear_cache "$cache" "$guest"
    guest_fail "the root file system could not be made"; return 1
  }
  if ((VM_BUILT)); then say "$guest: made $VM_DIR ($(du -sh --apparent-size "$VM_DIR/root.img" | cut -f1))"; else say "$guest: cached: $VM_DIR"; fi

  # The guest writes its results into out/; each kind of job starts with guest-start.sh.
  share=$dir/share
  mkdir -p "$share/out"
  cp tests/vm/guest-start.sh "$share/"
  if [[ $guest == win32 ]]; then share_win32 "$share"; else share_release "$share"; fi
  chmod -R a+rX "$share"

  say "$guest: boot (qemu, TCG, 2 CPUs, $memory)"
  bootStart=$SECONDS
  timeout $((kLimitSeconds - SECONDS - 30)) qemu-system-x86_64 \
    -nodefaults -accel tcg,thread=multi -cpu qemu64 -smp 2 -m "$memory" \
    -display none -monitor none -serial "file:$dir/serial.log" -no-reboot -nic none \
    -kernel "$VM_DIR/vmlinuz" -initrd "$VM_DIR/initrd.img" \
    -append "root=/dev/vda rw console=ttyS0 quiet loglevel=4 mitigations=off systemd.show_status=0" \
    -drive "file=$VM_DIR/root.img,format=raw,if=virtio,snapshot=on" \
    -virtfs "local,path=$share,mount_tag=host,security_model=none,id=host"
  qemuStatus=$?
  say "$guest: the guest ended (qemu exit $qemuStatus) after $((SECONDS - bootStart)) s"

  results=$share/out/results
  if [[ ! -s $results ]]; then
    tail -40 "$dir/serial.log"
    guest_fail "the guest wrote no results"; return 1
  fi
  echo "-- what the $guest guest saw"
  grep -E '^(TIME|INFO) ' "$results" | sed 's/^/   /'
  grep -E '^    ' "$share/out/releases.log" 2>/dev/null | sed 's/^ */   /'
  sed 's/^/   /' "$share/out/guest-state.txt" 2>/dev/null | tail -40
  echo "-- checks ($guest)"
  grep -E '^(PASS|FAIL) ' "$results" | sed 's/^/   /'
  if [[ -n ${MEMRELEASE_VM_KEEP:-} ]]; then
    mkdir -p "$MEMRELEASE_VM_KEEP/$guest" && cp -r "$share/out/." "$dir/serial.log" "$MEMRELEASE_VM_KEEP/$guest/"
  fi
  if ! grep -q '^JOB done' "$results"; then
    tail -40 "$dir/serial.log"
    guest_fail "the guest's job did not end"; return 1
  fi
  if grep -q '^FAIL ' "$results"; then
    for log in "$share"/out/*.log; do
      grep -q 'FAILED' "$log" && { echo "-- $(basename "$log")"; grep -B5 -A2 'Failure\|FAILED' "$log" | head -60; }
    done
    guest_fail "$(grep -c '^FAIL ' "$results") checks failed in the guest"; return 1
  fi
  echo "vm: $guest: PASS: $(grep -c '^PASS ' "$results") checks in $((SECONDS - guestStart)) s (boot and runs $((SECONDS - bootStart)) s)"
}

failed=()
for guest in "${guests[@]}"; do
  run_guest "$guest" || failed+=("$guest")
done
((${#failed[@]} == 0)) || fail "the guest ${failed[*]} failed"
echo "vm: PASS: ${guests[*]} in $SECONDS s"
