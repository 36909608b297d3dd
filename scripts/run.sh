#!/usr/bin/env bash
# Installs what building and running needs (setup.sh run), builds the program and runs it. Where
# there is no display at all, it runs the window on a virtual X display (Xvfb) instead and saves a
# screenshot of it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh run
bash scripts/build.sh program  # the program alone: the tests need what only test.sh installs
if [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]]; then
  exec build-program/app/Memrelease "$@"
fi

echo "There is no display (neither DISPLAY nor WAYLAND_DISPLAY is set): running the window on Xvfb."
work=$(mktemp -d)
xvfb_pid="" app_pid=""
cleanup() {
  for pid in $app_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# Qt keeps its runtime files in XDG_RUNTIME_DIR and warns when it is not set: a private one.
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 0700 "$XDG_RUNTIME_DIR"
source scripts/lib/xvfb.sh
start_xvfb "$work" || { echo "Xvfb did not start." >&2; exit 1; }
build-program/app/Memrelease "$@" &
app_pid=$!
window=""
find_window() { window=$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | head -1); [[ -n $window ]]; }
wait_for 10 find_window || { echo "The window did not appear." >&2; exit 1; }
sleep 1.5  # past the first tick: the memory figures are shown
screenshot=$PWD/build-program/memrelease-screenshot.png
import -window "$window" "$screenshot"
echo "Screenshot of the window: $screenshot"
python3 tests/e2e/x11_close.py "$window"  # as the close box does
status=0
wait "$app_pid" || status=$?
app_pid=""
echo "The program ended with exit code $status."
exit "$status"
