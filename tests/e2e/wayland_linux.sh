#!/usr/bin/env bash
# The real program on Wayland: sway on a headless output (pixman, no GPU, no input devices) at
# scale 1 and at scale 2, the program on Qt's wayland platform. At each scale: the window with
# its figures (a grim screenshot matched against the X11 picture at the same scale), Tab, an
# amount, Enter with both captions of the release (sway's window events), the report box on a
# bad amount, and closing with exit code 0.
# Usage: wayland_linux.sh PATH/TO/Memrelease
# WAYLAND_PICTURES=DIR keeps the pictures of both window systems there (DIR open to the user).
# sway refuses to run as root: run as root, the script creates (once) the system user
# memrelease-wl and runs itself, on a copy of the program, as that user, with its own
# XDG_RUNTIME_DIR.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
PROG=$(realpath -e "$1")
WAYLAND_USER=memrelease-wl

missing=()
for tool in sway swaymsg grim wtype Xvfb xdotool import compare; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
qt_plugins=$(find /usr/lib -path '*qt6/plugins/platforms/libqwayland-generic.so' -print -quit 2>/dev/null)
[[ -n $qt_plugins ]] || missing+=("qt6-wayland")
if ((${#missing[@]})); then
  echo "    SKIP: not installed: ${missing[*]} (scripts/setup.sh test installs them)"
  exit 77
fi

if [[ $(id -u) -eq 0 ]]; then
  source "$here/../support/user_copy.sh"
  make_system_user "$WAYLAND_USER"
  # The user gets a copy of the program and of the scripts this one needs.
  copy=$(mktemp -d /tmp/memrelease-wayland.XXXXXX)
  trap 'rm -rf "$copy"' EXIT
  copy_for_user "$copy" tests/e2e/wayland_linux.sh tests/e2e/x11_close.py
  install -m 0755 "$PROG" "$copy/Memrelease"
  chmod 0755 "$copy"
  [[ -n ${WAYLAND_PICTURES:-} ]] && chown "$WAYLAND_USER" "$WAYLAND_PICTURES"
  status=0
  runuser -u "$WAYLAND_USER" -- env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
    ${WAYLAND_PICTURES:+WAYLAND_PICTURES=$WAYLAND_PICTURES} \
    bash "$copy/tests/e2e/wayland_linux.sh" "$copy/Memrelease" || status=$?
  exit "$status"
fi

source "$here/../support/window.sh"
export HOME=$TMPD

# The window's picture on X11 at a scale: Xvfb, no window manager, Qt scaling the screen.
x11_picture() {  # SCALE OUT.png
  open_display none 2048x1536x24  # room for the window at its place, doubled
  start_program env QT_SCREEN_SCALE_FACTORS="$1" "$PROG"
  sleep 0.6  # the first tick is in
  import -window "$MAIN_WIN" "$2" || fail "X11 screenshot"
  python3 "$here/x11_close.py" "$MAIN_WIN"
  check_clean_exit
  stop_pid "$xvfb_pid"
}

# ---- sway

start_sway() {  # SCALE
  local scale=$1 runtime=$TMPD/runtime-$1
  mkdir -m 0700 "$runtime"
  cat >"$TMPD/sway-$scale.conf" <<EOF
output HEADLESS-1 resolution 1600x1200 scale $scale
for_window [app_id=".*"] floating enable
default_border none
default_floating_border none
EOF
  unset SWAYSOCK WAYLAND_DISPLAY  # sway would take over the last one's socket names
  XDG_RUNTIME_DIR=$runtime WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    sway -c "$TMPD/sway-$scale.conf" >"$TMPD/sway-$scale.log" 2>&1 &
  sway_pid=$!
  at_exit "stop_pid $sway_pid"
  export XDG_RUNTIME_DIR=$runtime
  wait_for 10 eval 'ls "$runtime"/sway-ipc.*.sock >/dev/null 2>&1 && ls "$runtime"/wayland-* >/dev/null 2>&1' ||
    fail "sway did not start: $(tail -5 "$TMPD/sway-$scale.log")"
  SWAYSOCK=$(ls "$runtime"/sway-ipc.*.sock)
  WAYLAND_DISPLAY=$(basename "$(ls "$runtime"/wayland-? | head -1)")
  export SWAYSOCK WAYLAND_DISPLAY
  unset DISPLAY
}

# The program's windows in sway's tree, one a line: "name<TAB>x y w h" (the content's place on
# the output, in the output's logical pixels).
sway_windows() {
  swaymsg -t get_tree | python3 -c '
import json, sys
def walk(node):
    if node.get("pid"):
        r, w = node["rect"], node["window_rect"]
        print("%s\t%d %d %d %d" % (node["name"], r["x"] + w["x"], r["y"] + w["y"], w["width"], w["height"]))
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))'
}
main_window() { sway_windows | grep -v "^$REPORT_TITLE	" | head -1; }
main_title() { main_window | cut -f1; }
report_open() { sway_windows | grep -q "^$REPORT_TITLE	"; }

# Gives the main window the keyboard focus, and waits until sway reports it there.
focus_main() {
  swaymsg "[pid=$PROG_PID] focus" >/dev/null
  sleep 0.3
}

run_on_sway() {  # SCALE
  local scale=$1 x y w h
  echo "-- sway at scale $scale"
  x11_picture "$scale" "$TMPD/x11-$scale.png"
  start_sway "$scale"
  QT_QPA_PLATFORM=wayland "$PROG" >"$TMPD/program.log" 2>&1 &
  PROG_PID=$!
  at_exit "stop_pid $PROG_PID"
  wait_for 20 eval '[[ $(main_title) == "$MAIN_CAPTION" ]]' ||
    fail "no window of the program on sway: $(sway_windows)"
  sleep 1.2  # the first ticks, the focus on the button

  read -r x y w h <<<"$(main_window | cut -f2)"
  local size=${MAIN_GEOMETRY#* } width height
  width=${size%x*} height=${size#*x}
  ((w == width && h == height)) || fail "window ${w}x$h at scale $scale (${size} expected)"
  # The app id names the desktop entry (memrelease.desktop), through which compositors find the icon.
  local app_id
  app_id=$(swaymsg -t get_tree | python3 -c '
import json, sys
def walk(node):
    if node.get("pid") == int(sys.argv[1]):
        print(node.get("app_id"))
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))' "$PROG_PID" | head -1)
  [[ $app_id == memrelease ]] || fail "app id $app_id (memrelease, the desktop entry's name, expected)"
  grim -g "$x,$y ${w}x$h" -s "$scale" "$TMPD/wayland-$scale.png" || fail "grim"
  # The value labels' figures move between the two pictures: the fixed column and the amount row
  # must match exactly, and the whole within a small share of pixels.
  local crop diff
  if [[ -n ${WAYLAND_PICTURES:-} ]]; then
    cp "$TMPD/wayland-$scale.png" "$TMPD/x11-$scale.png" "$WAYLAND_PICTURES/" || true
  fi
  # The fixed column (the 160 pixels left of the value labels) and the amount row (from 150 down).
  for crop in "$((160 * scale))x$((height * scale))+0+0" \
              "$((width * scale))x$((60 * scale))+0+$((150 * scale))"; do
    diff=$(compare -metric AE "$TMPD/wayland-$scale.png[$crop]" "$TMPD/x11-$scale.png[$crop]" \
      null: 2>&1 || true)
    [[ $diff == 0 ]] || fail "scale $scale: $diff pixels of $crop differ from the X11 picture"
  done
  log "window ${w}x$h, app id $app_id, its picture as on X11 (fixed labels, amount row)"

  : >"$TMPD/events"
  swaymsg -m -t subscribe '["window"]' >"$TMPD/events" 2>&1 &
  local spy=$!
  at_exit "stop_pid $spy"
  focus_main
  wtype -s 300 -d 40 -k Tab 64 -k Tab -k Return
  wait_for 20 grep -q "\"$RELEASED_CAPTION\"" "$TMPD/events" || fail "no end caption: $(main_title)"
  grep -o "\"name\": \"[^\"]*\"" "$TMPD/events" | grep -E "$RELEASING_CAPTION|$RELEASED_CAPTION" |
    uniq >"$TMPD/captions" || true
  [[ $(head -1 "$TMPD/captions") == *"$RELEASING_CAPTION"* ]] || fail "captions: $(cat "$TMPD/captions")"
  [[ $(main_title) == "$RELEASED_CAPTION" ]] || fail "caption after the release: $(main_title)"
  stop_pid "$spy"
  log "Tab 64 Enter: \"$RELEASING_CAPTION\" then \"$RELEASED_CAPTION\""

  focus_main
  wtype -s 300 -d 40 -k Tab abc -k Tab -k Return
  wait_for 10 report_open || fail "no report box for abc"
  sleep 0.5
  wtype -s 300 -k Return
  wait_for 10 eval '! report_open' || fail "the report box did not close on Return"
  alive "$PROG_PID" || fail "the program ended with the box"
  log "abc: the report box, closed with Enter"

  swaymsg "[pid=$PROG_PID] kill" >/dev/null
  check_clean_exit
  log "closed: exit code 0"
  stop_pid "$sway_pid"
}

run_on_sway 1
run_on_sway 2
echo "PASS"
