#!/usr/bin/env bash
# Wayland stage: the program on sway's headless output at scales 1 and 2 (tests/e2e/wayland_linux.sh:
# the window against its X11 picture, a release with both captions, the report box, exit 0),
# and the .deb recommending Qt's Wayland platform. Run as root, sway runs as a system user of its
# own. Skipped only where sway, grim, wtype or qt6-wayland are not installed, and under CI only
# with MEMRELEASE_ALLOW_SKIP=1 (scripts/lib/skip.sh): otherwise there the skip fails the stage.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build  # the default preset's tree
[[ -x $build/app/Memrelease ]] || bash scripts/build.sh default
start=$SECONDS
status=0
bash tests/e2e/wayland_linux.sh "$build/app/Memrelease" || status=$?
source scripts/lib/skip.sh
if ((status == 77)); then
  if ! skip_allowed; then
    echo "FAIL: the Wayland stage was skipped under CI, whose set-up installs what it needs (see above)" >&2
    exit 1
  fi
  echo "-- Wayland SKIPPED: the machine lacks what it needs (see above)"
  exit 0
fi
((status == 0)) || { echo "FAIL: the program on Wayland (exit $status)" >&2; exit 1; }
echo "-- Wayland: $((SECONDS - start)) s"
