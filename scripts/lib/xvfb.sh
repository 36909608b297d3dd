# Shared by the scripts that run a window on a virtual X display: a private Xvfb and polling.
# Source it; it defines functions only.

# Runs a command every 50 ms until it succeeds or $1 seconds of real time have passed (however
# long the command itself takes); true as soon as it succeeds.
wait_for() {
  local t=${EPOCHREALTIME//[.,]/}
  local deadline=$((t / 1000 + $1 * 1000))
  shift
  until "$@"; do
    t=${EPOCHREALTIME//[.,]/}
    ((t / 1000 < deadline)) || return 1
    sleep 0.05
  done
}

# Starts Xvfb on a display number that it picks itself (-displayfd), keeping its files in
# directory $1, with a screen of $2 (1024x768x24 unless given); sets xvfb_pid and exports DISPLAY.
# The number it hands out is only taken once the server itself answers on it (xdpyinfo) and the
# sockets that clients of that number reach are this Xvfb's own: Xvfb takes no lock file under
# -displayfd, so an X server started by hand on the same number, say in another network
# namespace, may hold one of them. Then it tries again, up to three times. False when no Xvfb
# comes up within 10 s.
# -noreset: by default an X server starts over when its last client leaves and drops every
# connection still in its set-up. The probe above is such a last client; on a busy machine the
# server may see it leave only after the program has connected, and the program then fails with
# "could not connect to display".
start_xvfb() {
  local work=$1 screen=${2:-1024x768x24} fd attempt display
  : >"$work/xvfb.log"
  for attempt in 1 2 3; do
    exec {fd}>"$work/display"
    Xvfb -displayfd "$fd" -screen 0 "$screen" -nolisten tcp -noreset >>"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    exec {fd}>&-
    if wait_for 10 eval '[[ -s $work/display ]] || ! kill -0 $xvfb_pid 2>/dev/null' &&
      display=:$(head -1 "$work/display") && [[ $display != : ]] &&
      wait_for 10 eval 'DISPLAY=$display xdpyinfo >/dev/null 2>&1 || ! kill -0 $xvfb_pid 2>/dev/null' &&
      kill -0 "$xvfb_pid" 2>/dev/null && _xvfb_owns "${display#:}"; then
      export DISPLAY=$display
      unset WAYLAND_DISPLAY
      return 0
    fi
    echo "Xvfb (attempt $attempt) did not come up as display ${display:-?} of its own" >>"$work/xvfb.log"
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  done
  return 1
}
# Every listening socket of display $1 (abstract and in /tmp/.X11-unix) belongs to Xvfb $xvfb_pid.
_xvfb_owns() {
  local inode found=0
  for inode in $(awk -v a="@/tmp/.X11-unix/X$1" -v f="/tmp/.X11-unix/X$1" \
    '($8 == a || $8 == f) && $4 == "00010000" {print $7}' /proc/net/unix); do
    [[ -n $(find "/proc/$xvfb_pid/fd" -lname "socket:\[$inode\]" 2>/dev/null) ]] || return 1
    found=1
  done
  ((found))
}

# Starts openbox on the display as the window manager; sets wm_pid. False when it has not taken
# over the screen (_NET_SUPPORTING_WM_CHECK on the root window) within 10 s.
start_openbox() {
  local work=$1
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  wait_for 10 bash -c "xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'"
}

# The place and size of X window $1 as "x,y wxh".
window_geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
                           /Width:/ {w = $2} /Height:/ {h = $2} END {print x "," y " " w "x" h}'
}
