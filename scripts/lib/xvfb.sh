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
# False when it does not come up in 10 s.
start_xvfb() {
  local work=$1 screen=${2:-1024x768x24} fd
  exec {fd}>"$work/display"
  Xvfb -displayfd "$fd" -screen 0 "$screen" -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec {fd}>&-
  wait_for 10 test -s "$work/display" || return 1
  export DISPLAY=":$(head -1 "$work/display")"
  unset WAYLAND_DISPLAY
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
