# The steps that the end-to-end scripts of both programs (Qt on Linux, Win32 under wine) take
# alike on the main window. Source it after scripts/lib/xvfb.sh; it defines functions only. The
# script defines fail MESSAGE, keeps its scratch folder in $work and the main window's X id in
# $window, and records the processes it starts in app_pid and spy_pid (xvfb_pid comes from
# start_xvfb, wm_pid from start_openbox) for e2e_cleanup.
# shellcheck shell=bash

# Ends what the script started and removes its scratch folder; the script's EXIT trap.
e2e_cleanup() {
  local pid
  for pid in $spy_pid $app_pid ${wm_pid:-} $xvfb_pid; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}

title() { xdotool getwindowname "$window"; }

# The outer place and size of X window $1, frame included, as "x,y wxh": the window itself
# where nothing frames it, widened by the frame a window manager announces (_NET_FRAME_EXTENTS).
outer_geometry() {
  local x y w h left=0 right=0 top=0 bottom=0 extents
  IFS=', x' read -r x y w h <<<"$(window_geometry "$1")"
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.* = //p')
  [[ -n $extents ]] && IFS=', ' read -r left right top bottom <<<"$extents"
  echo "$((x - left)),$((y - top)) $((w + left + right))x$((h + top + bottom))"
}

# The window as the designer laid it out: place, size, caption and its 32x32 icon. Without a
# window manager the X window has the outer size; under one, the frame makes it up.
check_main_window() {
  local geometry
  geometry=$(outer_geometry "$window")
  [[ $geometry == "288,243 401x247" ]] || fail "window at $geometry"
  [[ $(title) == "記憶體釋放程式 KWL 板("*")" ]] || fail "caption: $(title)"
  xprop -id "$window" _NET_WM_ICON | grep -q 'Icon (32 x 32)' || fail "no 32x32 icon on the window"
}

# Waits for the first tick (it replaces the placeholders), then saves the window to $1 if given.
screenshot_after_first_tick() {
  sleep 1.2
  [[ -n $1 ]] || return 0
  import -window "$window" "$1" || fail "screenshot"
  echo "screenshot: $1"
}

# Records every caption the window gets from now on in $work/titles (restarting the recorder if
# one runs), one xprop line each.
watch_captions() {
  if [[ -n $spy_pid ]]; then
    kill "$spy_pid"
    wait "$spy_pid" 2>/dev/null || true
  fi
  : >"$work/titles"
  xprop -id "$window" -spy _NET_WM_NAME >"$work/titles" 2>&1 &
  spy_pid=$!
  sleep 0.3
}

# Sets amount to a release in MB that takes a good part of a second but stays well inside the
# memory available on any machine running this (under wine, too, the block is Linux memory).
pick_amount() {
  local available_mb
  available_mb=$(awk '/^MemAvailable:/ {print int($2 / 1024)}' /proc/meminfo)
  amount=$((available_mb / 8 > 1000 ? 1000 : available_mb / 8))
  ((amount >= 16)) || amount=16
}

# From the button (where the focus starts): Tab selects the edit box's text, typing $1 replaces
# it, Tab goes back to the button and Enter presses it.
type_and_press() {
  xdotool key Tab
  xdotool type --delay 20 "$1"
  xdotool key Tab Return
}

# Within $1 seconds the recorded captions reach the end text, with the running text the first of
# the two, and the window keeps the end text. The first line recorded is the caption as it was.
check_release_captions() {
  changes_to_end() { tail -n +2 "$work/titles" | grep -q '"記憶體釋完成!!"'; }
  wait_for "$1" changes_to_end || fail "no end caption: $(cat "$work/titles")"
  tail -n +2 "$work/titles" | grep -E '"記憶體釋(放中…|完成!!)"' >"$work/order" || true
  [[ $(head -1 "$work/order") == *'"記憶體釋放中…"'* ]] || fail "captions seen: $(cat "$work/titles")"
  [[ $(title) == "記憶體釋完成!!" ]] || fail "caption after the release: $(title)"
}

# Once the window has been asked to close: the program ends within 10 s, with exit code 0.
check_clean_exit() {
  local i status=0
  for ((i = 0; i < 100; i++)); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app_pid" 2>/dev/null && fail "still running after the close request"
  wait "$app_pid" || status=$?
  app_pid=""
  ((status == 0)) || fail "exit code $status"
}
