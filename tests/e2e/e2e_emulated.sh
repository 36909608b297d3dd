#!/usr/bin/env bash
# A program built for another processor (arm64), run under user-mode qemu on a virtual X display:
# its window, the memory figures as the host's own build shows them, a 64 MB release on Enter with
# both captions, and exit code 0 on close.
# Usage: e2e_emulated.sh PROGRAM HOST_PROGRAM [EMULATOR...]
#   HOST_PROGRAM: the same program built for this machine, whose window is the reference.
#   EMULATOR: the command that runs PROGRAM (default: qemu-aarch64-static -L /).
set -euo pipefail
here=$(dirname "$(realpath "$0")")
source "$here/../support/window.sh"

binary=$(realpath -e "$1")
reference=$(realpath -e "$2")
shift 2
emulator=("$@")
((${#emulator[@]})) || emulator=(qemu-aarch64-static -L /)

open_display

# Both programs read the same memory figures: a copy of /proc/meminfo bound over it in a private
# mount namespace (root only), so their windows must show the same texts.
fake=$TMPD/meminfo
cp /proc/meminfo "$fake"
wrap=()
if [[ $(id -u) -eq 0 ]] &&
  unshare -m sh -c 'mount --bind "$0" /proc/meminfo' "$fake" 2>/dev/null; then
  wrap=(unshare -m sh -c 'mount --bind "$0" /proc/meminfo && exec "$@"' "$fake")
else
  echo "(figures not compared with the host's program: binding a file over /proc/meminfo needs root)"
fi

close_window() {
  python3 "$here/x11_close.py" "$MAIN_WIN"
  check_clean_exit
}

if ((${#wrap[@]})); then
  echo "-- the host's program: its window under the fixed figures"
  PROG=$reference
  start_program "${wrap[@]}" "$PROG"
  sleep 0.5  # past the first tick
  window_picture "$TMPD/host.rgb"
  close_window
fi

echo "-- the emulated program: the window, place, size, caption, icon"
PROG=$binary
start_program "${wrap[@]}" "${emulator[@]}" "$PROG"
check_main_window
if ((${#wrap[@]})); then
  echo "-- the same memory figures as the host's program shows"
  wait_for 20 eval '! window_changed "$TMPD/host.rgb"' || fail "the window differs from the host program's"
  # And they follow the figures: a changed available figure changes them at the next tick.
  awk '$1 == "MemAvailable:" {printf "MemAvailable:   %8d kB\n", $2 / 2; next} {print}' \
    /proc/meminfo >"$TMPD/meminfo.new"
  cat "$TMPD/meminfo.new" >"$fake"  # in place: the bind mount keeps the file's inode
  wait_for 20 window_changed "$TMPD/host.rgb" || fail "the labels did not follow the figures"
else
  screenshot_after_first_tick ""
fi

echo "-- 64 MB: Tab, the amount, Tab, Enter; both captions"
watch_captions
release 64
check_release_captions 120

echo "-- closing the window ends the program with 0"
close_window
echo "PASS"
