#!/usr/bin/env bash
# Installs what is missing, builds the program and runs it. Where there is no display at all, it
# runs the window on a virtual X display (Xvfb) instead and saves a screenshot of it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [[ ! -x build/app/Memrelease ]]; then
  echo "The core is built; the window comes next."
  exit 0
fi
if [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]]; then
  exec build/app/Memrelease "$@"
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
exec {fd}>"$work/display"
Xvfb -displayfd "$fd" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for ((i = 0; i < 100; i++)); do [[ -s $work/display ]] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")"
build/app/Memrelease "$@" &
app_pid=$!
window=""
for ((i = 0; i < 100; i++)); do
  window=$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | head -1) && [[ -n $window ]] && break
  sleep 0.1
done
[[ -n $window ]] || { echo "The window did not appear." >&2; exit 1; }
sleep 1.5  # past the first tick: the memory figures are shown
screenshot=$PWD/build/memrelease-screenshot.png
import -window "$window" "$screenshot"
echo "Screenshot of the window: $screenshot"
python3 tests/e2e/x11_close.py "$window"  # as the close box does
status=0
wait "$app_pid" || status=$?
app_pid=""
echo "The program ended with exit code $status."
exit "$status"
