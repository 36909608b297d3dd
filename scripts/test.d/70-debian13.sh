#!/usr/bin/env bash
# CI stage: the project on Debian 13 "trixie" (Qt 6.8, GCC 14, GoogleTest 1.16, wine 10, Orca 48,
# AppStream 1.0, glibc 2.41), from this Debian 12 machine, in a Debian 13 root made with mmdebstrap
# from Debian's packages and the project's own set-up (scripts/lib/trixie-root.sh; cached in
# MEMRELEASE_TRIXIE_CACHE, default ~/.cache/memrelease-trixie, under a key of its package list).
# In it, on a copy of this tree (build-debian13/src): the program built with Debian 13's compiler
# and Qt (-Werror), the unit tests and the same under the sanitizers, and the stages whose result
# depends on the system's versions: X11 end to end and the .deb (20), Wayland on sway (25), GNOME
# Shell and KWin on Wayland (26), the Windows tests under its wine (30), packaging with its
# lintian and AppStream (35), AT-SPI and Orca (57), and the README's run command. What depends on this project's code alone (reproducibility,
# arm64, fuzzing, the x87 check, faults, random input) runs on the host's release only.
#   70-debian13.sh [STEP...]   (default: every step; steps: unit sanitizers 20 25 26 30 35 57 run)
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
source scripts/lib/skip.sh
source scripts/lib/trixie-root.sh
say() { echo "   [$SECONDS s] $*"; }
for tool in mmdebstrap unshare chroot; do
  command -v "$tool" >/dev/null || cannot_run debian13 "$tool is not installed (scripts/setup.sh installs it)"
done
(($(id -u) == 0)) || cannot_run debian13 "mmdebstrap's root mode, the mounts and chroot need root"

steps=("$@")
((${#steps[@]})) || steps=(unit sanitizers 20 25 26 30 35 57 run)

say "Debian 13 root"
mkdir -p "$TRIXIE_CACHE"
log=$(mktemp)
trixie_root "$TRIXIE_CACHE" >"$log" 2>&1 || {
  tail -30 "$log"
  rm -f "$log"
  echo "debian13: FAILED: the Debian 13 root could not be made" >&2
  exit 1
}
rm -f "$log"
((TRIXIE_BUILT)) && say "made $TRIXIE_ROOT"

# The tree's own files (tracked and new, not ignored), without its build trees; the copy keeps its
# own build trees between runs.
src=$PWD/build-debian13/src
mkdir -p "$src"
git ls-files -co --exclude-standard -z | tar --null -T - -c | tar -x -C "$src"
TRIXIE_BIND=("$src:/src")
TRIXIE_WORKDIR=/src

# The copy has no git history: the release artefacts take their time stamp from here. Only the
# .deb is packaged there: the Windows archives do not depend on the release, and the Windows
# programs run under Debian 13's wine in step 30.
epoch=$(git log -1 --format=%ct)
step() {
  case $1 in
    unit) echo 'bash scripts/build.sh default && ctest --preset default' ;;
    35) echo "SOURCE_DATE_EPOCH=$epoch MEMRELEASE_PACKAGE_ARTEFACTS=deb bash scripts/test.d/35-package.sh" ;;
    sanitizers) echo 'bash scripts/build.sh sanitizers && ctest --preset sanitizers' ;;
    run) echo 'bash scripts/run.sh' ;;
    *) echo "bash scripts/test.d/$1-*.sh" ;;
  esac
}
failed=()
for name in "${steps[@]}"; do
  say "$name: $(step "$name")"
  start=$SECONDS
  if trixie_run "$TRIXIE_ROOT" bash -c "$(step "$name")"; then
    say "$name passed ($((SECONDS - start)) s)"
  else
    say "$name FAILED ($((SECONDS - start)) s)"
    failed+=("$name")
  fi
done
((${#failed[@]} == 0)) || { echo "debian13: FAILED: ${failed[*]}" >&2; exit 1; }
echo "debian13: every step passed on Debian 13 ($SECONDS s)"
