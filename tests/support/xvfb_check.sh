#!/usr/bin/env bash
# The test displays keep a client that connects just as the last one leaves. An X server that
# starts over when its last client leaves drops every connection still in its set-up; on a busy
# machine the server sees start_xvfb's probe leave only after the program has connected, and the
# program fails with "could not connect to display". Here that order is forced: with the server
# stopped, a client connects, then the only other one leaves; the server, woken, must serve the
# newcomer. Three rounds, each on a display of start_xvfb's own.
set -euo pipefail
source "$(dirname "$0")/../../scripts/lib/xvfb.sh"
command -v Xvfb >/dev/null && command -v xdpyinfo >/dev/null || {
  echo "SKIP: Xvfb or xdpyinfo (x11-utils) is not installed"
  exit 77
}

work=$(mktemp -d /tmp/memrelease-xvfb-check.XXXXXX)
cleanup() {
  if [[ -n ${xvfb_pid:-} ]]; then
    kill -CONT "$xvfb_pid" 2>/dev/null || true
    kill "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

for round in 1 2 3; do
  start_xvfb "$work" 320x240x24 || { echo "FAIL: Xvfb did not start"; exit 1; }
  /usr/bin/python3 - "${DISPLAY#:}" "$xvfb_pid" <<'EOF' || exit 1
import os, signal, socket, struct, sys

display, server = sys.argv[1], int(sys.argv[2])
# The set-up request that every X client sends first: little-endian, protocol 11.0, no
# authorisation. The server answers 1 when it takes the client.
SET_UP = struct.pack("<BxHHHHxx", ord("l"), 11, 0, 0, 0)


def connect():
    client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    client.settimeout(10)
    client.connect("\0/tmp/.X11-unix/X" + display)
    client.sendall(SET_UP)
    return client


only = connect()
assert only.recv(8)[:1] == b"\x01", "the server refused the first client"
os.kill(server, signal.SIGSTOP)
try:
    newcomer = connect()  # it waits in the server's queue
    only.close()
finally:
    os.kill(server, signal.SIGCONT)
try:
    answer = newcomer.recv(8)
except OSError as error:
    answer = str(error).encode()
if answer[:1] != b"\x01":
    sys.exit("FAIL: the client that connected as the last one left was dropped (%r)" % answer)
EOF
  kill "$xvfb_pid"
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=
  echo "round $round: the newcomer was served"
done
echo PASS
