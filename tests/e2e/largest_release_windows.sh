#!/usr/bin/env bash
# The 32-bit Windows program's largest releases under wine, driven as a person would: one release
# gets at most the largest free hole of the process's address space, well below its 4 GiB. The
# script finds the largest amount that is done, by halving the range between what was done and
# what was refused, and checks that every refused amount up to 2047 MB gives the report of an
# allocation failure ("External exception EEFFACE.") with the caption as before, that the
# largest amount is done again, and that the program ends with exit code 0.
# Usage: largest_release_windows.sh PATH/TO/Memrelease.exe WINEPREFIX
# Prints "largest release: N MB".
set -euo pipefail
here=$(dirname "$(realpath "$0")")
source "$here/../support/window.sh"

PROG=$(realpath -e "$1")
export WINEPREFIX=$2
# The least that a large-address-aware 32-bit process leaves for one block on any 64-bit system
# this runs on; a smaller largest release means the address space is cut up (or only 2 GiB).
kLeastLargestMb=1024

open_display
start_program "$here/../support/wine64-run.sh" "$PROG"
MAIN_CAPTION=$(title)

# The box of an amount that the program refuses itself (its bytes exceed the largest pointer
# difference of a 32-bit build): the allocation failure every other refusal is matched against.
release 2147483647
wait_for 10 eval '[[ -n $(report_boxes) ]]' || fail "no report for 2147483647 MB"
report_picture "$TMPD/known-report.rgb"
close_report

# try AMOUNT: releases it; true when it was done (both captions, no report), false when it was
# refused with the allocation failure's report and the caption as before (closing the report).
try() {
  local before
  before=$(title)
  watch_captions
  release "$1"
  _ended() { [[ -n $(report_boxes) ]] || tail -n +2 "$TMPD/captions" | grep -q "\"$RELEASED_CAPTION\""; }
  wait_for 60 _ended || fail "$1 MB: neither done nor reported within 60 s (caption $(title))"
  if [[ -n $(report_boxes) ]]; then
    sleep 0.3 # the box's text is drawn
    same_report "$TMPD/known-report.rgb" ||
      fail "$1 MB: the report is not the allocation failure's (External exception EEFFACE.)"
    close_report
    [[ $(title) == "$before" ]] || fail "$1 MB: refused, but the caption changed to $(title)"
    log "$1 MB: External exception EEFFACE."
    return 1
  fi
  check_release_captions 5
  log "$1 MB: done"
}

echo "-- 2047 MB, the largest amount whose bytes a 32-bit build can count"
if try 2047; then fail "2047 MB was done: more than one hole of a 32-bit address space holds"; fi

echo "-- the largest release, between $kLeastLargestMb MB (done) and 2047 MB (refused)"
try "$kLeastLargestMb" || fail "$kLeastLargestMb MB was refused"
done_mb=$kLeastLargestMb
refused_mb=2047
while ((refused_mb - done_mb > 1)); do
  middle=$(((done_mb + refused_mb) / 2))
  if try "$middle"; then done_mb=$middle; else refused_mb=$middle; fi
done
echo "largest release: $done_mb MB"
echo "-- $done_mb MB once more, and $refused_mb MB refused again"
try "$done_mb" || fail "$done_mb MB was done once and then refused"
if try "$refused_mb"; then log "($refused_mb MB was done the second time: the holes moved by a megabyte)"; fi

echo "-- Alt+F4 closes the window and ends the program with exit code 0"
xdotool windowfocus --sync "$MAIN_WIN"
xdotool key alt+F4
check_clean_exit
[[ $MAIN_CAPTION == "記憶體釋放程式 KWL 板("*")" ]] || fail "caption at start: $MAIN_CAPTION"
echo "largest_release_windows: passed"
