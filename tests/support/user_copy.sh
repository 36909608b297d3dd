# For the scripts that run themselves again as a system user (a compositor refuses root): that
# user cannot reach into the build tree (a home folder in CI), so it gets a copy of the scripts it
# needs. Source it as root, before window.sh; it defines functions only.
# shellcheck shell=bash

# make_system_user NAME: creates the system user NAME (no home, no login) where it is missing.
make_system_user() {
  id "$1" >/dev/null 2>&1 && return 0
  useradd --system --no-create-home --shell /usr/sbin/nologin "$1" ||
    { echo "    FAIL: cannot create the user $1" >&2; exit 1; }
}

# copy_for_user COPY FILE...: installs the repository's FILEs (paths from its top) into the folder
# COPY, with what tests/support/window.sh needs beside it there: its own libraries and the
# window's facts (MEMRELEASE_WINDOW_FACTS, default the default tree's window-facts.json).
copy_for_user() {
  local copy=$1 repo file facts
  shift
  repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  facts=${MEMRELEASE_WINDOW_FACTS:-$repo/build/window-facts.json}
  [[ -f $facts ]] ||
    { echo "    FAIL: no window facts at $facts: build the default tree" >&2; exit 1; }
  for file in "$@" tests/support/window.sh scripts/lib/xvfb.sh scripts/lib/fail.sh; do
    install -D -m 0644 "$repo/$file" "$copy/$file"
  done
  install -D -m 0644 "$facts" "$copy/build/window-facts.json"
}
