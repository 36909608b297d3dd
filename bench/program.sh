#!/usr/bin/env bash
# The running program on a virtual X display: bench/program.sh PROGRAM [QUICK(0|1)].
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "$1")
quick=${2:-0}
bench=build-bench/bench/program_bench
[[ -x $bench ]] || { echo "skipped: program_bench not built (no Xlib)"; exit 0; }
command -v Xvfb >/dev/null || { echo "skipped: no Xvfb"; exit 0; }

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
source scripts/lib/xvfb.sh
start_xvfb "$work" || { echo "skipped: Xvfb did not start"; exit 0; }
export QT_QPA_PLATFORM=xcb LANG=C.UTF-8

if ((quick)); then
  "$bench" "$program" --rounds 2 --settle 2 --idle 5
else
  "$bench" "$program" --rounds 5 --settle 10 --idle 60
fi
