#!/usr/bin/env bash
# CI stage: cross-builds the Windows program for x86_64 and i686 with mingw-w64 and runs the tests
# of both on a virtual display: the x86_64 ones under 64-bit wine, the i686 ones under 32-bit wine
# in the same kind of 64-bit prefix (WoW64, as on a 64-bit Windows), then the real i686 program's
# largest releases. 32-bit wine needs a kernel that runs 32-bit x86 code (IA32 emulation), which
# some machines switch off: there the i686 tests run in the VM stage's win32 guest instead
# (60-vm.sh). Where 32-bit wine is missing or does not start otherwise, the i686 part is skipped
# with the reason, and fails under CI.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/skip.sh
source scripts/lib/wine32.sh

echo "-- x86_64: build"
bash scripts/build.sh win64
echo "-- i686: build"
bash scripts/build.sh win32

# The window tests need an X display: one of our own, on a number Xvfb picks.
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
source scripts/lib/xvfb.sh
start_xvfb "$work" || { echo "Xvfb did not start" >&2; exit 1; }

echo "-- x86_64: tests under wine"
ctest --preset win64

if why_no_wine32=$(wine32_missing); then
  if wine32_kernel_refuses; then
    echo "-- i686: $why_no_wine32; the tests run in the VM stage's win32 guest (60-vm.sh)"
    exit 0
  fi
  echo "-- i686: tests SKIPPED: $why_no_wine32"
  skip_allowed || { echo "30-windows: FAILED: the i686 tests cannot run under CI: $why_no_wine32" >&2; exit 1; }
  exit 0
fi

echo "-- i686: tests under 32-bit wine ($("$WINE32_LOADER" --version))"
ctest --preset win32
echo "-- i686: the program's largest releases under 32-bit wine"
bash tests/e2e/largest_release_windows.sh build-win32/app/windows/Memrelease.exe \
  "$PWD/build-win32/wineprefix"
