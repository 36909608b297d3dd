#!/usr/bin/env bash
# Desktop stages: the installed program on GNOME Shell (headless, Wayland) and on KWin (virtual
# output, Wayland), each in a private session as the system user memrelease-wl
# (tests/e2e/desktops_linux.sh: the window with its desktop entry's app id, the title bar
# mid-release, the report box kept modal, Alt+F4 and exit 0), then the window at the fractional
# scales 1.25 and 1.5 (never enlarged by the compositor; crisp where Qt speaks the fractional-scale
# protocol). Each is timed. A desktop that
# cannot run here (not installed, not root) is skipped with its reason, and under CI only with
# MEMRELEASE_ALLOW_SKIP=1 (scripts/lib/skip.sh): otherwise there the skip fails the stage.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build  # the default preset's tree
[[ -x $build/app/Memrelease ]] || bash scripts/build.sh default
source scripts/lib/skip.sh
failed=0
for desktop in gnome kwin; do
  echo "-- $desktop on Wayland"
  start=$SECONDS
  status=0
  bash tests/e2e/desktops_linux.sh "$build" "$desktop" || status=$?
  for scale in 1.25 1.5; do
    ((status == 0)) || break
    bash tests/e2e/desktops_linux.sh "$build" "$desktop" "$scale" || status=$?
  done
  if ((status == 77)); then
    if ! skip_allowed; then
      echo "FAIL: the $desktop stage was skipped under CI, whose set-up installs what it needs (see above)" >&2
      failed=1
    else
      echo "-- $desktop SKIPPED: the machine lacks what it needs (see above)"
    fi
  elif ((status != 0)); then
    echo "FAIL: the program on $desktop (exit $status)" >&2
    failed=1
  else
    echo "-- $desktop: $((SECONDS - start)) s"
  fi
done
exit "$failed"
