#!/usr/bin/env bash
# A program built for another processor (arm64), run under user-mode qemu on a virtual X display:
# its window, the memory figures as the host's own build shows them, a 64 MB release on Enter with
# both captions, and exit code 0 on close.
# Usage: e2e_emulated.sh PROGRAM HOST_PROGRAM [EMULATOR...]
#   HOST_PROGRAM: the same program built for this machine, whose labels are the reference.
#   EMULATOR: the command that runs PROGRAM (default: qemu-aarch64-static -L /).
set -euo pipefail

binary=$(realpath -e "$1")
reference=$(realpath -e "$2")
shift 2
emulator=("$@")
((${#emulator[@]})) || emulator=(qemu-aarch64-static -L /)
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
xvfb_pid="" app_pid="" spy_pid="" window=""
fail() {
  echo "FAIL: $*" >&2
  [[ -f $work/app.log ]] && sed 's/^/  app: /' "$work/app.log" >&2
  exit 1
}
source "$here/../../scripts/lib/xvfb.sh"
source "$here/lib.sh"
trap e2e_cleanup EXIT

start_xvfb "$work" || fail "Xvfb did not start"
export QT_QPA_PLATFORM=xcb LANG=C.UTF-8

# Both programs read the same memory figures: a copy of /proc/meminfo bound over it in a private
# mount namespace (root only), so their labels must show the same texts.
fake=$work/meminfo
cp /proc/meminfo "$fake"
wrap=()
if [[ $(id -u) -eq 0 ]] &&
  unshare -m sh -c 'mount --bind "$0" /proc/meminfo' "$fake" 2>/dev/null; then
  wrap=(unshare -m sh -c 'mount --bind "$0" /proc/meminfo && exec "$@"' "$fake")
else
  echo "(figures not compared with the host's program: binding a file over /proc/meminfo needs root)"
fi

# start COMMAND...: starts the program (the command must exec it, keeping the process id) and
# waits for its window.
start() {
  "${wrap[@]}" "$@" >"$work/app.log" 2>&1 &
  app_pid=$!
  window=""
  find_window() { window=$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | head -1); [[ -n $window ]]; }
  wait_for 60 find_window || fail "no window appeared"
}

# The value labels' area (right half of the window, above the edit box) as pixels.
labels() { import -window "$window" -crop 230x132+164+16 +repage rgb:- | md5sum | cut -c1-32; }

if ((${#wrap[@]})); then
  echo "-- the host's program: its labels under the fixed figures"
  start "$reference"
  sleep 1.5  # past the first tick
  expected=$(labels)
  python3 "$here/x11_close.py" "$window"
  check_clean_exit
fi

echo "-- the emulated program: the window, place, size, caption, icon"
start "${emulator[@]}" "$binary"
check_main_window
if ((${#wrap[@]})); then
  echo "-- the same memory figures as the host's program shows"
  wait_for 20 eval '[[ $(labels) == "$expected" ]]' || fail "the labels differ from the host program's"
  # And they follow the figures: a changed available figure changes them at the next tick.
  awk '$1 == "MemAvailable:" {printf "MemAvailable:   %8d kB\n", $2 / 2; next} {print}' \
    /proc/meminfo >"$work/meminfo.new"
  cat "$work/meminfo.new" >"$fake"  # in place: the bind mount keeps the file's inode
  wait_for 20 eval '[[ $(labels) != "$expected" ]]' || fail "the labels did not follow the figures"
else
  screenshot_after_first_tick ""
fi

echo "-- 64 MB: Tab, the amount, Tab, Enter; both captions"
xdotool windowfocus --sync "$window"
watch_captions
type_and_press 64
check_release_captions 120

echo "-- closing the window ends the program with 0"
python3 "$here/x11_close.py" "$window"
check_clean_exit
echo "PASS"
