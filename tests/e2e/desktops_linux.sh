#!/usr/bin/env bash
# The installed program on the desktops Debian and Ubuntu run by default, on Wayland: GNOME Shell
# (headless, Mutter, Qt drawing the title bar) or KWin (virtual output, KWin drawing it; KWin 6
# on a machine without a DRM render node in a window of a private X server), each in a private
# session, driven through the compositor's own interfaces (tests/support/desktop_driver.py).
# Checks: the window up with the app id of its desktop entry (so the compositor shows the
# program's icon); a release sized from the available memory whose title bar, photographed
# through the compositor's screenshot interface (or that X server) while the release runs, is that
# of a reference window titled "記憶體釋放中…" (tests/support/title_reference.py, same Qt, same
# compositor, same run); the report box kept modal (a close request to the main window refused,
# a click on the main window leaving the box active, the box minimised and back, Return closing
# it); Alt+F4 and exit code 0.
# Usage: desktops_linux.sh BUILD_DIR gnome|kwin [SCALE]
# With SCALE (1.25, 1.5: a fractional one) only the window at that scale instead: the
# compositor's output at SCALE, the window drawn no coarser than the screen (a buffer of at least
# the screen's pixels, never enlarged by the compositor), and where the compositor and Qt speak
# the fractional-scale protocol (Qt 6.5 on) at the screen's own pixels, one buffer pixel to one
# screen pixel; what it gives is printed (tests/support/wayland_buffer_scale.py reads it from
# the program's Wayland log).
# The program is the build tree's install (cmake --install into a private prefix: the files the
# .deb carries), its desktop entry and icons found through XDG_DATA_DIRS. Must run as root: the
# session runs as the system user memrelease-wl in a mount namespace of its own, with a private
# system bus and no logind in sight (GNOME Shell would ask the host's logind for a session). KWin
# runs from a copy, since its binary's file capability (cap_sys_resource) cannot be granted in
# every container. DESKTOP_PICTURES=DIR keeps the screenshots there.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
WAYLAND_USER=memrelease-wl

if [[ ${1:-} != --user ]]; then
  build=$(realpath -e "$1")
  desktop=$2
  scale=${3:-}
  missing=()
  case $desktop in
    gnome) tools=(gnome-shell) ;;
    kwin) tools=(kwin_wayland wayland-scanner cc pkg-config) ;;
    *) echo "usage: $0 BUILD_DIR gnome|kwin" >&2; exit 2 ;;
  esac
  for tool in "${tools[@]}" dbus-daemon unshare runuser convert compare cmake; do
    command -v "$tool" >/dev/null || missing+=("$tool")
  done
  /usr/bin/python3 -c 'import dbus, PyQt6.QtWidgets' 2>/dev/null || missing+=(python3-dbus/python3-pyqt6)
  [[ $desktop != kwin || -f /usr/share/plasma-wayland-protocols/fake-input.xml ]] ||
    missing+=(plasma-wayland-protocols)
  if ((${#missing[@]})); then
    echo "    SKIP: not installed: ${missing[*]} (scripts/setup.sh test installs them)"
    exit 77
  fi
  if [[ $(id -u) -ne 0 ]]; then
    echo "    SKIP: needs root (a private session: a mount namespace, a system user)"
    exit 77
  fi
  source "$here/../support/user_copy.sh"
  make_system_user "$WAYLAND_USER"
  copy=$(mktemp -d /tmp/memrelease-desktop.XXXXXX)
  trap 'rm -rf "$copy"' EXIT
  repo=$(cd "$here/../.." && pwd)
  copy_for_user "$copy" tests/e2e/desktops_linux.sh tests/support/desktop_driver.py \
    tests/support/title_reference.py tests/support/wayland_buffer_scale.py
  cmake --install "$build" --prefix "$copy/root/usr" >/dev/null ||
    { echo "    FAIL: cmake --install $build" >&2; exit 1; }
  if [[ $desktop == kwin ]]; then
    protocol=/usr/share/plasma-wayland-protocols/fake-input.xml
    wayland-scanner client-header "$protocol" "$copy/fake-input-client-protocol.h"
    wayland-scanner private-code "$protocol" "$copy/fake-input-protocol.c"
    cc -O2 -I"$copy" -o "$copy/fake_input" "$repo/tests/support/kwin_fake_input.c" \
      "$copy/fake-input-protocol.c" $(pkg-config --cflags --libs wayland-client)
    install -m 0755 "$(command -v kwin_wayland)" "$copy/kwin_wayland"  # without its capability
  fi
  chmod -R a+rX "$copy"
  [[ -n ${DESKTOP_PICTURES:-} ]] && chown "$WAYLAND_USER" "$DESKTOP_PICTURES"
  status=0
  unshare -m --propagation private bash -c '
    set -e
    mount -t tmpfs tmpfs /run/systemd 2>/dev/null || mkdir -p /run/systemd
    mkdir -p /run/dbus && mount -t tmpfs tmpfs /run/dbus
    dbus-daemon --system --fork --nopidfile
    exec runuser -u "$0" -- env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
      ${DESKTOP_PICTURES:+DESKTOP_PICTURES=$DESKTOP_PICTURES} \
      bash "$1/tests/e2e/desktops_linux.sh" --user "$1" "$2" "$3"' \
    "$WAYLAND_USER" "$copy" "$desktop" "$scale" || status=$?
  exit "$status"
fi

copy=$2
DESKTOP=$3
SCALE=${4:-}
source "$copy/tests/support/window.sh"
export HOME=$TMPD XDG_RUNTIME_DIR=$TMPD/runtime TMPDIR=$TMPD
mkdir -m 0700 "$XDG_RUNTIME_DIR"
# As if installed: the desktop entry and icons found where the system's are, its Exec on PATH
# (GLib ignores an entry whose program it cannot find).
export XDG_DATA_DIRS=$copy/root/usr/share:/usr/share PATH=$copy/root/usr/bin:$PATH
PROG=$copy/root/usr/bin/Memrelease
ICON=$copy/root/usr/share/icons/hicolor/32x32/apps/memrelease.png
export WAYLAND_DISPLAY=wayland-memrelease
started=$SECONDS
# A failure shows the end of the compositor's log beside the program's.
fail_context() {
  local name
  for name in program compositor; do
    [[ -s $TMPD/$name.log ]] && grep -v MEMRELEASE- "$TMPD/$name.log" | tail -20 | sed "s/^/      $name: /"
  done
  return 0
}

read -r bus_address bus_pid < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 | paste -sd' ')
export DBUS_SESSION_BUS_ADDRESS=$bus_address
at_exit "kill $bus_pid"
has_owner() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
    "string:$1" 2>/dev/null | grep -q 'boolean true'
}

case $DESKTOP in
  gnome)
    # No notification banners: the first ("Screen Lock disabled") would lie over the title bar.
    gsettings set org.gnome.desktop.notifications show-banners false ||
      fail "cannot turn GNOME's notification banners off"
    monitor=1280x800
    if [[ -n $SCALE ]]; then
      # Fractional scales are Mutter's experimental feature (GNOME 43; on by default in 48); a
      # monitor whose size over 1.25 and over 1.5 is whole.
      gsettings set org.gnome.mutter experimental-features "['scale-monitor-framebuffer']"
      monitor=1920x1200
    fi
    XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME gnome-shell --headless --wayland --no-x11 \
      --virtual-monitor "$monitor" --wayland-display "$WAYLAND_DISPLAY" >"$TMPD/compositor.log" 2>&1 &
    compositor=$!
    at_exit "stop_pid $compositor"
    wait_for 60 has_owner org.gnome.Shell.Screenshot ||
      fail "GNOME Shell did not start: $(tail -5 "$TMPD/compositor.log")"
    export DESKTOP_SIZE=1280x800
    ;;
  kwin)
    # KWin's screenshot interface needs OpenGL compositing. KWin 5 composites a virtual output
    # with OpenGL on any machine; KWin 6 only with a DRM render node, and without one it draws
    # with QPainter and offers no screenshot interface. There KWin runs in a window of a
    # private X server instead (its X11 backend, the whole screen its one output), and the
    # screenshots are of that X screen: the pixels KWin composited, as with ScreenShot2.
    output=(--virtual)
    kwin_major=$("$copy/kwin_wayland" --version 2>/dev/null | awk '{print int($2); exit}')
    if ((kwin_major >= 6)) && ! compgen -G '/dev/dri/renderD*' >/dev/null; then
      start_xvfb "$TMPD" 2560x1600x24 || fail "Xvfb did not start: $(tail -3 "$TMPD/xvfb.log")"
      at_exit "stop_pid $xvfb_pid"
      export KWIN_X_DISPLAY=$DISPLAY WAYLAND_DISPLAY=wayland-memrelease
      unset DISPLAY
      output=(--x11-display "$KWIN_X_DISPLAY")
      log "KWin $kwin_major without a DRM render node: on an X server of its own ($KWIN_X_DISPLAY)"
    fi
    start_kwin() {
      KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 \
        QT_LOGGING_RULES=kwin_scripting.debug=true "$copy/kwin_wayland" "${output[@]}" \
        --width 1280 --height 800 ${SCALE:+--scale "$SCALE"} --no-lockscreen \
        --socket "$WAYLAND_DISPLAY" >"$TMPD/compositor.log" 2>&1 &
      compositor=$!
      at_exit "stop_pid $compositor"
      wait_for 60 has_owner org.kde.KWin || fail "KWin did not start: $(tail -5 "$TMPD/compositor.log")"
    }
    start_kwin
    config=$HOME/.config/kwinoutputconfig.json
    if [[ -n $SCALE ]] && ((kwin_major >= 6)); then
      # KWin 6 takes an output's scale from its own store of output settings, which it writes
      # at its first start (with scale 1 for an output it has not seen): there the scale is set,
      # and KWin started again.
      wait_for 10 test -s "$config" || fail "KWin wrote no $config"
      stop_pid "$compositor"
      /usr/bin/python3 -c '
import json, sys
path, scale = sys.argv[1], float(sys.argv[2])
store = json.load(open(path))
for part in store:
    if part.get("name") == "outputs":
        for output in part["data"]:
            output["scale"] = scale
json.dump(store, open(path, "w"))' "$config" "$SCALE" || fail "cannot set the scale in $config"
      start_kwin
    fi
    export KWIN_LOG=$TMPD/compositor.log FAKE_INPUT=$copy/fake_input
    ;;
esac
log "$DESKTOP up in $((SECONDS - started)) s"

# The driver answers on a pipe that subshells (command substitutions, wait_for) inherit too.
mkfifo "$TMPD/driver.in" "$TMPD/driver.out"
/usr/bin/python3 "$copy/tests/support/desktop_driver.py" "$DESKTOP" <"$TMPD/driver.in" \
  >"$TMPD/driver.out" 2>"$TMPD/driver.log" &
driver=$!
at_exit "stop_pid $driver"
exec 7>"$TMPD/driver.in" 8<"$TMPD/driver.out"
read -r -t 30 reply <&8 || fail "the desktop driver did not start: $(cat "$TMPD/driver.log")"
[[ $reply == "ok ready" ]] || fail "the desktop driver: $reply $(cat "$TMPD/driver.log")"
REPLY_TEXT=""
cmd() {  # COMMAND...: the driver's answer after "ok " in REPLY_TEXT; fails on an error
  echo "$*" >&7
  local answer
  read -r -t 30 answer <&8 || fail "the desktop driver did not answer $1: $(tail -3 "$TMPD/driver.log")"
  [[ $answer == ok* ]] || fail "$1: $answer"
  REPLY_TEXT=${answer#ok}
  REPLY_TEXT=${REPLY_TEXT# }
}
shot() { cmd shot "$1"; [[ -z ${DESKTOP_PICTURES:-} ]] || cp "$1" "$DESKTOP_PICTURES/$DESKTOP-$(basename "$1")"; }

# The first window whose title matches the pattern (a Python regular expression), as
# "title<TAB>app_id<TAB>focus<TAB>hidden<TAB>x y width height" (no place on GNOME: 0 0 0 0).
window() {
  cmd windows
  WINDOWS_JSON=$REPLY_TEXT /usr/bin/python3 -c '
import json, os, re, sys
for w in json.loads(os.environ["WINDOWS_JSON"]):
    if re.match(sys.argv[1], w["title"]):
        print("%s\t%s\t%s\t%s\t%d %d %d %d" % (w["title"], w["app_id"], w["focus"], w["hidden"],
              w.get("x", 0), w.get("y", 0), w.get("width", 0), w.get("height", 0)))
        break' "$1"
}
# The main window under each of its captions: their common start, from the window's facts.
MAIN_PREFIX=$(/usr/bin/python3 -c 'import os, sys; print(os.path.commonprefix(sys.argv[1:]))' \
  "$MAIN_CAPTION" "$RELEASING_CAPTION" "$RELEASED_CAPTION")
MAIN="^$(/usr/bin/python3 -c 'import re, sys; print(re.escape(sys.argv[1]))' "$MAIN_PREFIX")"
BOX="^$REPORT_TITLE\$"
main_title() { window "$MAIN" | cut -f1; }
box_active() { [[ $(window "$BOX" | cut -f3,4) == $'True\tFalse' ]]; }
box_open() { [[ -n $(window "$BOX") ]]; }
# Alt+F4 to the active window, and once more if the program is still there 3 s later: GNOME Shell
# 48 has now and then handed Alt+F4 to the window as plain keys instead of closing it (5 of about
# 70 runs, 4 of them at a scale, a second or two after GNOME started; the program's Wayland log
# had wl_keyboard.key for Alt and F4 and no close request), with no report box open and the
# window active. The screen of such a time is kept (DESKTOP_PICTURES).
alt_f4_ends_program() {
  cmd keys Alt+F4
  wait_for 3 eval '! alive $PROG_PID' && return 0
  shot "$TMPD/alt-f4-unheeded.png"
  log "Alt+F4 left the program running (its window: $(window "$MAIN" | cut -f2-4)): pressed again"
  cmd keys Alt+F4
  wait_for 10 eval '! alive $PROG_PID'
}

if [[ $DESKTOP == gnome ]]; then
  cmd keys Escape  # out of the overview that a new session opens in
fi

# ---- only the window at a fractional scale
if [[ -n $SCALE ]]; then
  if [[ $DESKTOP == gnome ]]; then
    cmd scale "$SCALE"
    SCALE=$REPLY_TEXT  # the supported scale nearest to it (1920/1.25 and 1920/1.5 are whole)
  fi
  QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client "$PROG" >"$TMPD/program.log" 2>"$TMPD/wayland.log" &
  PROG_PID=$!
  at_exit "stop_pid $PROG_PID"
  wait_for 20 eval '[[ $(window "$MAIN" | cut -f3) == True ]]' || fail "no active window of the program"
  # BUFFER_W BUFFER_H SURFACE_W SURFACE_H BUFFER_SCALE PREFERRED_SCALE of the window, and how
  # its buffer meets the screen's pixels: "exact" (one to one, to the pixel Qt rounds to),
  # "shrunk" (more buffer pixels than screen pixels) or "enlarged".
  drawn() {
    local facts
    facts=$(/usr/bin/python3 "$copy/tests/support/wayland_buffer_scale.py" "$TMPD/wayland.log") || return 1
    read -r bw bh sw sh buffer_scale preferred <<<"$facts"
    fit=$(awk -v bw="$bw" -v bh="$bh" -v sw="$sw" -v sh="$sh" -v f="$SCALE" 'BEGIN {
      dw = bw - sw * f; dh = bh - sh * f
      print (dw * dw < 1 && dh * dh < 1) ? "exact" : (dw > 0 && dh > 0) ? "shrunk" : "enlarged" }')
  }
  # The first frame may be drawn before the compositor has told the scale: the last one counts.
  settled() {
    drawn || return 1
    if [[ $preferred != 0 ]]; then [[ $fit == exact ]]; else [[ $fit != enlarged ]]; fi
  }
  wait_for 10 settled || {
    [[ -z ${DESKTOP_PICTURES:-} ]] || cp "$TMPD/wayland.log" "$DESKTOP_PICTURES/$DESKTOP-wayland-$SCALE.log"
    drawn || fail "the window's Wayland log holds no frame: $(tail -3 "$TMPD/wayland.log")"
    fail "at scale $SCALE the window is $bw x $bh buffer pixels on $sw x $sh (buffer scale $buffer_scale, fractional scale asked: $preferred): $fit by the compositor"
  }
  shot "$TMPD/scale-$SCALE.png"
  if [[ $fit == exact ]]; then
    how="drawn at the screen's own pixels, crisp"
    [[ $preferred == 0 ]] || how+=" (the fractional scale $preferred asked)"
  else
    how="drawn at buffer scale $buffer_scale and shrunk by the compositor: soft, not enlarged"
  fi
  log "scale $SCALE: a $sw x $sh window in a $bw x $bh buffer, $how"
  if alt_f4_ends_program; then
    wait "$PROG_PID" || fail "the program ended with exit code $? at scale $SCALE"
  else
    # Whether the compositor asked the program to close is in the program's Wayland log: if it
    # did, the program failed; if not, the compositor let the key pass (Alt+F4 is the main
    # check's), and the program is ended here.
    [[ -z ${DESKTOP_PICTURES:-} ]] || cp "$TMPD/wayland.log" "$DESKTOP_PICTURES/$DESKTOP-wayland-$SCALE.log"
    closes=$(grep -c 'xdg_toplevel[@#][0-9]*\.close()' "$TMPD/wayland.log" || true)
    ((closes == 0)) || fail "Alt+F4 did not end the program ($closes close requests reached it)"
    log "the compositor sent no close request for either Alt+F4: the program is ended (SIGTERM)"
    stop_pid "$PROG_PID"
  fi
  echo "PASS ($DESKTOP at scale $SCALE, $((SECONDS - started)) s)"
  exit 0
fi

# ---- the window, its app id
QT_QPA_PLATFORM=wayland "$PROG" >"$TMPD/program.log" 2>&1 &
PROG_PID=$!
at_exit "stop_pid $PROG_PID"
wait_for 20 eval '[[ $(window "$MAIN" | cut -f3) == True ]]' || fail "no active window of the program"
app_id=$(window "$MAIN" | cut -f2)
# GNOME names a window's application by its desktop entry (unknown ones "window:N"), KWin gives
# the app id; either way the compositor has found memrelease.desktop and draws its icon.
case $DESKTOP in
  gnome) [[ $app_id == memrelease.desktop ]] ;;
  kwin) [[ $app_id == memrelease ]] ;;
esac || fail "app id $app_id: the compositor does not tie the window to memrelease.desktop"
shot "$TMPD/window.png"
log "window up, app id $app_id"

# The window's teal client area in a screenshot, as "W H X Y" (the only teal on the screen).
teal_box() {
  local w h x y
  IFS='x+' read -r w h x y <<<"$(convert "$1" -fill black +opaque '#008080' -format '%@' info:)"
  echo "$w $h $x $y"
}
# Where the title bar is in a screenshot, as an ImageMagick crop "WxH+X+Y" of its middle (the
# title, without the icon and the buttons): between the top of the frame (KWin gives its place;
# on GNOME the title bar is Qt's, 30 px high) and the teal client area.
title_crop() {  # SCREENSHOT WINDOW_PATTERN
  local w h x y top fx fy fw fh
  read -r w h x y <<<"$(teal_box "$1")"
  top=$((y - 30))
  if [[ $DESKTOP == kwin ]]; then
    read -r fx fy fw fh <<<"$(window "$2" | cut -f5)"
    top=$fy
  fi
  echo "$((w - 150))x$((y - top - 8))+$((x + 40))+$((top + 4))"
}

# ---- a release, photographed in the middle
available_mb=$(awk '/^MemAvailable:/ {print int($2 / 1024)}' /proc/meminfo)
amount=$((available_mb / 3 > 6000 ? 6000 : available_mb / 3))
((amount >= 256)) || fail "only $available_mb MB available: no release long enough to photograph"
cmd keys Tab $(echo "$amount" | sed 's/./& /g') Tab
cmd keys Return
wait_for 10 eval '[[ $(main_title) == "$RELEASING_CAPTION" ]]' ||
  fail "the compositor never had \"$RELEASING_CAPTION\": $(main_title)"
mid_crop=$(title_crop "$TMPD/window.png" "$MAIN")
shot "$TMPD/releasing.png"
[[ $(main_title) == "$RELEASING_CAPTION" ]] ||
  fail "a release of $amount MB ended before its screenshot"
wait_for 120 eval '[[ $(main_title) == "$RELEASED_CAPTION" ]]' || fail "no end caption: $(main_title)"
log "a release of $amount MB photographed while \"$RELEASING_CAPTION\""

# ---- the report box, kept modal
cmd keys Tab a b c Tab Return
wait_for 10 box_active || fail "no active report box for abc"
shot "$TMPD/box.png"
read -r w h x y <<<"$(teal_box "$TMPD/window.png")"
if [[ $DESKTOP == kwin ]]; then
  cmd close "$MAIN_PREFIX"
else
  cmd click $((x + w - 16)) $((y - 15))  # Qt's close button
fi
main_x=$((x + 150)) main_y=$((y + h - 30))  # below the amount row, beside the box
! wait_for 2 eval '! alive $PROG_PID || [[ -z $(window "$MAIN") ]]' ||
  fail "a close request to the main window closed it while the box was open"
box_open || fail "the report box went with the close request"
if [[ $DESKTOP == gnome ]]; then
  # Alt+F4 at once after a click on the main window, as a user would: GNOME sends the close
  # request to whichever window has the focus then, the main window (refused) or the box, which
  # has taken it back (closed: it is opened again).
  cmd click $((x + 150)) $((y + h - 30))
  cmd keys Alt+F4
  ! wait_for 2 eval '! alive $PROG_PID || [[ -z $(window "$MAIN") ]]' ||
    fail "Alt+F4 after a click on the main window closed it while the box was open"
  if ! box_open; then
    cmd keys Return  # the button has the focus back, the amount is still abc
    wait_for 10 box_active || fail "no report box for abc again"
  fi
fi
cmd click "$main_x" "$main_y"
wait_for 5 box_active || fail "after a click on the main window the box is not active"
if [[ $DESKTOP == kwin ]]; then cmd minimize "$REPORT_TITLE"; else cmd keys Super+h; fi
wait_for 5 box_active || fail "the minimised box did not come back: $(window "$BOX")"
cmd keys Return
wait_for 5 eval '! box_open' || fail "Return did not close the box"
alive "$PROG_PID" || fail "the program ended with the box"
wait_for 5 eval '[[ $(window "$MAIN" | cut -f3) == True ]]' ||
  fail "the focus did not come back to the main window: $(window "$MAIN")"
log "report box: a close request refused, active after a click on the window, back after minimising, closed by Return"

alt_f4_ends_program || fail "Alt+F4 did not end the program"
check_clean_exit
log "Alt+F4: exit code 0"

# ---- the title bar against the reference window, titled as the program was mid-release
read -r w h x y <<<"$(teal_box "$TMPD/window.png")"
/usr/bin/python3 "$copy/tests/support/title_reference.py" "$RELEASING_CAPTION" "$ICON" "$w" "$h" \
  >"$TMPD/reference.log" 2>&1 &
reference=$!
at_exit "stop_pid $reference"
wait_for 20 eval '[[ $(window "^$RELEASING_CAPTION\$" | cut -f3) == True ]]' ||
  fail "no reference window: $(cat "$TMPD/reference.log")"
# Focused is not yet drawn: the picture is taken again until it shows the window's client area
# at the program's size (the program's window is gone by now, so that teal is the reference's).
_reference_drawn() {
  local rw rh
  shot "$TMPD/reference.png"
  read -r rw rh _ <<<"$(teal_box "$TMPD/reference.png")"
  [[ $rw == "$w" && $rh == "$h" ]]
}
wait_for 10 _reference_drawn ||
  fail "the reference window never showed its ${w}x$h client area: $(teal_box "$TMPD/reference.png")"
ref_crop=$(title_crop "$TMPD/reference.png" "^$RELEASING_CAPTION\$")
# The reference's title, cut to its text, is looked for in the program's title bars: exactly
# (0 pixels off) somewhere in the one photographed mid-release, nowhere in the one of the stored
# caption. (Where in the bar differs by a few pixels: Qt centres a title by a size it measures
# in another font than it draws with.)
convert "$TMPD/reference.png" -crop "$ref_crop" +repage -trim +repage "$TMPD/reference-title.png"
convert "$TMPD/releasing.png" -crop "$mid_crop" +repage "$TMPD/releasing-title.png"
convert "$TMPD/window.png" -crop "$mid_crop" +repage "$TMPD/window-title.png"
found() {  # BAR TEXT: the pixels off at the best place of TEXT in BAR ("none": no place close)
  local off
  off=$(compare -metric AE -subimage-search "$1" "$2" null: 2>&1 | awk '{print $1; exit}' || true)
  [[ $off =~ ^[0-9]+$ ]] && echo "$off" || echo none
}
[[ $(found "$TMPD/window-title.png" "$TMPD/reference-title.png") != 0 ]] ||
  fail "the stored caption's title bar holds the reference title: the comparison tells nothing"
off=$(found "$TMPD/releasing-title.png" "$TMPD/reference-title.png")
[[ $off == 0 ]] || fail "mid-release title bar: \"$RELEASING_CAPTION\" not in it (pixels off at best: $off)"
log "mid-release title bar: \"$RELEASING_CAPTION\", as in the reference window's"
echo "PASS ($DESKTOP, $((SECONDS - started)) s)"
