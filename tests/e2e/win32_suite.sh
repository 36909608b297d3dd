#!/usr/bin/env bash
# The i686 Windows program's unit tests and its largest releases under 32-bit wine, without CTest:
# for a machine whose own kernel runs no 32-bit code, to run inside a guest whose kernel does
# (Debian's), given a copy of the win32 build tree and the packages wine64, wine32:i386, xvfb,
# xdotool, x11-utils and imagemagick. Each test program runs whole, in one process (CTest runs
# one process a test, which under an emulated CPU costs wine's start-up each time).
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
mapfile -t programs < <(find "$build/tests" -name '*_tests.exe' | sort)
((${#programs[@]} > 0)) || { echo "win32_suite: FAILED: no test program in $build/tests" >&2; exit 1; }
for program in "${programs[@]}"; do
  start=$SECONDS
  status=0
  bash "$repo/tests/support/wine64-run.sh" --prefix "$prefix" "$program" >"$work/out.txt" 2>&1 ||
    status=$?
  if ((status == 0)) && grep -q '^\[  PASSED  \]' "$work/out.txt"; then
    echo "-- ${program#"$build"/}: passed ($((SECONDS - start)) s)"
    passed=$((passed + 1))
  else
    echo "-- ${program#"$build"/}: FAILED (exit $status):"
    grep -E '^\[  FAILED  \]|Failure|error' "$work/out.txt" | head -20 | sed 's/^/     /'
    failed=$((failed + 1))
  fi
done

echo "-- the program's largest releases"
if bash "$here/largest_release_windows.sh" "$build/app/windows/Memrelease.exe" "$prefix"; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
fi
echo "$passed passed, $failed failed"
((failed == 0))
