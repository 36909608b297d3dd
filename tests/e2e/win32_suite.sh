#!/usr/bin/env bash
# What `ctest --preset win32` runs, without CTest: the i686 Windows program's unit tests, its
# window at 120 dpi, the end-to-end test and its largest releases, under 32-bit wine. For a
# machine whose own kernel runs no 32-bit code, to run inside a guest whose kernel does (Debian's:
# the VM stage's win32 guest), given a copy of the win32 build tree, the native tree's
# window-facts.json and the packages wine64, wine32:i386, xvfb, xdotool, x11-utils and
# imagemagick. Each test program runs whole, in one process (CTest runs one process a test, which
# under an emulated CPU costs wine's start-up each time).
# Usage: win32_suite.sh BUILD_DIR [WINEPREFIX]   (default prefix: BUILD_DIR/wineprefix)
# MEMRELEASE_MARLETT names the caption buttons' font where scripts/setup.sh has not put it.
# Prints "N passed, N failed"; exits 0 only when every program passed.
set -uo pipefail
here=$(dirname "$(realpath "$0")")
repo=$here/../..
build=$(realpath -e "$1")
prefix=${2:-$build/wineprefix}
source "$repo/scripts/lib/wine32.sh"
source "$repo/scripts/lib/xvfb.sh"
if why=$(wine32_missing); then
  echo "win32_suite: FAILED: $why" >&2
  exit 1
fi

work=$(mktemp -d)
xvfb_pid=""
trap '[[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT
start_xvfb "$work" || { echo "win32_suite: FAILED: Xvfb did not start" >&2; exit 1; }

passed=0 failed=0
# run NAME COMMAND...: one check, passed when COMMAND succeeds (with the last line of its output);
# a failure shows its whole output (a guest's run is not repeated lightly).
run() {
  local name=$1 start=$SECONDS status=0
  shift
  "$@" >"$work/out.txt" 2>&1 || status=$?
  if ((status == 0)); then
    echo "-- $name: passed ($((SECONDS - start)) s): $(tail -1 "$work/out.txt")"
    passed=$((passed + 1))
  else
    echo "-- $name: FAILED (exit $status):"
    sed 's/^/     /' "$work/out.txt"
    failed=$((failed + 1))
  fi
}
# A GoogleTest program, whole: it must also say that it passed (wine may end a run early).
gtest_program() {
  local output status=0
  output=$(bash "$repo/tests/support/wine64-run.sh" --prefix "$prefix" "$1" 2>&1) || status=$?
  echo "$output"
  ((status == 0)) && grep -q '^\[  PASSED  \]' <<<"$output"
}

mapfile -t programs < <(find "$build/tests" -name '*_tests.exe' | sort)
((${#programs[@]} > 0)) || { echo "win32_suite: FAILED: no test program in $build/tests" >&2; exit 1; }
for program in "${programs[@]}"; do
  run "${program#"$build"/}" gtest_program "$program"
done
win32_tests=$build/tests/toolkit/win32/toolkit_win32_tests.exe
# The window at 120 dpi, in a prefix of its own made at that resolution (as CTest runs it).
run "the window at 120 dpi" env MEMRELEASE_120DPI_CHILD=1 \
  bash "$repo/tests/support/wine64-run.sh" --prefix "$prefix-120dpi" --logpixels 120 --test \
  "$win32_tests" --gtest_filter=Scaling.At120DpiChild
program=$build/app/windows/Memrelease.exe
run "the program, end to end" bash "$here/e2e_windows.sh" "$program" "$prefix"
run "the program's largest releases" bash "$here/largest_release_windows.sh" "$program" "$prefix"
echo "$passed passed, $failed failed"
((failed == 0))
