#!/usr/bin/env bash
# CI stage: cross-builds the Windows program for x86_64 and i686 with mingw-w64 and runs the
# x86_64 tests under 64-bit wine on a virtual display (this machine cannot run 32-bit programs,
# so i686 is built only).
set -euo pipefail
cd "$(dirname "$0")/../.."

echo "-- x86_64: build"
bash scripts/build.sh win64
echo "-- i686: build (program only)"
bash scripts/build.sh win32

echo "-- x86_64: tests under wine"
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
ctest --preset win64
