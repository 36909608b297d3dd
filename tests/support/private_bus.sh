# Sourced first by the scripts that talk to assistive technology. Source it; it defines one function.

# Runs the calling script again inside a private session bus of its own, whose accessibility bus
# starts on demand, and exits with its status; in that second run it returns at once. The private
# run gets a runtime folder of its own, where the accessibility bus puts its socket (by default every
# session of the user shares ~/.cache/at-spi/bus, and another session's bus may take it away).
# Usage: on_private_bus "$0" "$@"
on_private_bus() {
  [[ -z ${MEMRELEASE_PRIVATE_BUS:-} ]] || return 0
  command -v dbus-run-session >/dev/null || { echo "    SKIP: dbus-run-session is missing (dbus)"; exit 77; }
  XDG_RUNTIME_DIR=$(mktemp -d /tmp/memrelease-runtime.XXXXXX)
  export XDG_RUNTIME_DIR
  local status=0
  MEMRELEASE_PRIVATE_BUS=1 dbus-run-session -- bash "$@" || status=$?
  rm -rf "$XDG_RUNTIME_DIR"
  exit "$status"
}
