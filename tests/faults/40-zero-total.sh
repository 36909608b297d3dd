#!/usr/bin/env bash
# A memory query that gives a total of 0 (a fake /proc/meminfo bind-mounted in a private mount
# namespace) fails on every tick; the failure is reported in one box at a time, not a pile of
# them, while the ticks go on behind it. Once the figure is sound again, no further box opens
# and the labels follow the figures.
#   40-zero-total.sh [BUILD_DIR]
set -euo pipefail
source "$(dirname "$0")/../support/window.sh"
setup_paths "${1:-}"

(($(id -u) == 0)) || skip "bind-mounting a fake /proc/meminfo needs root"
command -v unshare >/dev/null || skip "unshare (util-linux) is not installed"

fake=$TMPD/meminfo
# write_fake TOTAL_KB AVAILABLE_KB: rewrites the fake file in place (the bind mount keeps its inode).
write_fake() {
  awk -v total="$1" -v avail="$2" '
    $1 == "MemTotal:" {printf "MemTotal:       %8d kB\n", total; next}
    $1 == "MemAvailable:" {printf "MemAvailable:   %8d kB\n", avail; next}
    {print}' /proc/meminfo >"$fake.new"
  cat "$fake.new" >"$fake"
}
# Succeeds once the program has read the fake file since it was last written: the first read
# after a write moves the access time past the change time (relatime), and nothing
# else reads the file. That read is a tick that began after the write.
read_since_written() {
  local times
  times=$(stat -c '%.9X %.9Y' "$fake")
  times=${times//./}
  ((${times% *} > ${times#* }))
}
# Waits until two ticks have read the file since it was last written: the first of them ran after
# every tick that read the earlier figures, so any report of those is on screen by the second.
wait_two_reads() {
  wait_for 15 read_since_written || fail "the program did not read the memory figures within 15 s"
  touch -m "$fake"
  wait_for 15 read_since_written || fail "the program did not read the memory figures within 15 s"
}
realTotal=$(meminfo_kb MemTotal)
realAvail=$(meminfo_kb MemAvailable)
write_fake 0 "$realAvail"

mounted=$(unshare -m sh -c 'mount --bind "$0" /proc/meminfo && head -1 /proc/meminfo' "$fake" 2>&1) || true
[[ $mounted == MemTotal:*" 0 kB" ]] ||
  skip "cannot bind-mount a file over /proc/meminfo in a private mount namespace: $mounted"
WRAP=(unshare -m sh -c 'mount --bind "$0" /proc/meminfo && exec "$@"' "$fake")

open_display
start_program "${WRAP[@]}" "$PROG"
caption=$(title)

# Watches the boxes for SECONDS; sets MAX_BOXES and SEEN_BOX (1 when any was open).
watch_boxes() {
  local deadline=$(($(now_ms) + $1 * 1000)) count
  MAX_BOXES=0
  SEEN_BOX=0
  while (($(now_ms) < deadline)); do
    count=$(report_box_count)
    ((count > MAX_BOXES)) && MAX_BOXES=$count
    ((count > 0)) && SEEN_BOX=1
    sleep 0.1
  done
}

wait_for 15 eval '[[ -n $(report_boxes) ]]' || fail "a total of 0 was not reported"
report_picture "$TMPD/first-report.rgb"
# Out of the way of the labels, so that a picture of the window shows them.
xdotool windowmove "$(report_boxes | head -1)" 560 420 || true
watch_boxes 2
window_picture "$TMPD/labels-before.rgb"
write_fake 0 $((realAvail / 2))
watch_boxes 2
maxWhileOpen=$MAX_BOXES
log "while the first report is open: at most $maxWhileOpen box(es) over 4 s of failing ticks"
((maxWhileOpen == 1)) || fail "$maxWhileOpen report boxes piled up; one was expected"
# The ticks go on behind the box (the first two labels are set before the share fails): one box
# must come from dropping the failures meanwhile, not from stopping the timer.
wait_for 5 window_changed "$TMPD/labels-before.rgb" ||
  fail "the labels did not change behind the open report although the available figure did"
log "the ticks go on behind the box (the available figure changed on screen)"
[[ $(title) == "$caption" ]] || fail "the caption changed to '$(title)'"

close_report
watch_boxes 3
log "after OK with the total still 0: at most $MAX_BOXES box(es) over 3 s" \
  "($( ((SEEN_BOX)) && echo "the next failing tick reports again" || echo "no new report"))"
((MAX_BOXES <= 1)) || fail "$MAX_BOXES report boxes piled up after OK"
if ((SEEN_BOX)); then
  same_report "$TMPD/first-report.rgb" || [[ -z $(report_boxes) ]] ||
    fail "the next report differs from the first"
fi

# The figure is sound again: once two ticks have read it, the report of any tick that read the
# old one is open; close what is open, then no box may come back.
write_fake "$realTotal" "$realAvail"
wait_two_reads
while [[ -n $(report_boxes) ]]; do close_report; done
watch_boxes 3
((SEEN_BOX == 0)) || fail "a report opened although the total is no longer 0"
window_picture "$TMPD/labels-before.rgb"
write_fake "$realTotal" $((realAvail / 3))
wait_for 3 window_changed "$TMPD/labels-before.rgb" ||
  fail "the labels did not follow the figures after the total came back"
log "with a sound total again: no report over 3 s, and the labels follow the figures"
alive "$PROG_PID" || fail "the program ended"
