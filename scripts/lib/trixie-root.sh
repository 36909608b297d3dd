# A Debian 13 "trixie" root on this machine, made with mmdebstrap from Debian's packages alone, in
# which the project is built and tested as on a fresh Debian 13 (Qt 6.8, GCC 14, wine 10, Orca 48).
# Source it; it defines functions only. The root is kept in a cache folder outside the repository
# and used again only while its key (the package list of `scripts/setup.sh --list test` and this
# file) is the same; commands run in it on a throw-away layer, so the cached root stays as made.
#   trixie_root CACHE        makes or reuses the root; sets TRIXIE_ROOT and TRIXIE_BUILT (1: made now)
#   trixie_run ROOT CMD...   runs CMD as root in ROOT, in the folder TRIXIE_WORKDIR (default /)
# TRIXIE_BIND, an array of HOST:GUEST folders, is bind-mounted into the root for trixie_run.
# shellcheck shell=bash

TRIXIE_CACHE=${MEMRELEASE_TRIXIE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/memrelease-trixie}
TRIXIE_MIRROR=${MEMRELEASE_TRIXIE_MIRROR:-http://deb.debian.org/debian}
TRIXIE_BIND=()
_TRIXIE_LIB=${BASH_SOURCE[0]}
_TRIXIE_SETUP=$(dirname "${BASH_SOURCE[0]}")/../setup.sh

# trixie_root CACHE: the root is Debian's minimal set plus git and sudo (what a new user starts
# from); then the project's own set-up (`setup.sh test`, run inside it, with Debian 13's names)
# installs the rest, so that making the root also proves the set-up on Debian 13.
trixie_root() {
  local cache=$1 key dir
  key=$({
    bash "$_TRIXIE_SETUP" --list test | sort -u
    echo "$TRIXIE_MIRROR"
    cat "$_TRIXIE_LIB"
  } | sha256sum | cut -c1-16)
  dir=$cache/$key
  TRIXIE_ROOT=$dir/root
  TRIXIE_BUILT=0
  [[ -f $dir/done ]] && return 0
  # A root of another key is stale: one is kept.
  find "$cache" -mindepth 1 -maxdepth 1 -type d -regextype posix-extended -regex '.*/[0-9a-f]{16}' \
    -exec rm -rf {} + 2>/dev/null || true
  mkdir -p "$dir"
  mmdebstrap --variant=apt --include=git,sudo,ca-certificates \
    --dpkgopt='path-exclude=/usr/share/doc/*' --dpkgopt='path-include=/usr/share/doc/*/copyright' \
    --dpkgopt='force-unsafe-io' \
    trixie "$TRIXIE_ROOT" "$TRIXIE_MIRROR" || return 1
  # mmdebstrap leaves the package lists out; the set-up fetches them anew.
  cp "$_TRIXIE_SETUP" "$TRIXIE_ROOT/var/tmp/memrelease-setup.sh"
  _TRIXIE_KEEP=1 trixie_run "$TRIXIE_ROOT" bash /var/tmp/memrelease-setup.sh test || return 1
  rm -f "$TRIXIE_ROOT/var/tmp/memrelease-setup.sh"
  touch "$dir/done"
  TRIXIE_BUILT=1
}

# trixie_run ROOT CMD...: CMD in ROOT, in a mount namespace of its own: ROOT under a throw-away
# overlay layer, /proc, /sys, /dev (the host's devices), /dev/pts, /dev/shm, /run and /tmp, the
# host's name server, and TRIXIE_BIND. The layer goes when CMD ends (while the root is made,
# _TRIXIE_KEEP=1 writes into ROOT itself).
trixie_run() {
  local root=$1 layer status
  shift
  layer=$(mktemp -d /tmp/memrelease-trixie-run.XXXXXX)
  unshare --mount --propagation private --fork --pid -- bash -c '
    set -e
    root=$1 layer=$2 workdir=$3 binds=$4 keep=$5
    shift 5
    mkdir -p "$layer/upper" "$layer/work" "$layer/merged"
    m=$root
    if [[ $keep != 1 ]]; then
      mount -t overlay overlay -o "lowerdir=$root,upperdir=$layer/upper,workdir=$layer/work" "$layer/merged"
      m=$layer/merged
    fi
    mount -t proc proc "$m/proc"
    mount --rbind /sys "$m/sys"
    mount --rbind /dev "$m/dev"
    mount -t tmpfs -o mode=1777 tmpfs "$m/dev/shm"
    mount -t tmpfs -o mode=755 tmpfs "$m/run"
    mount -t tmpfs -o mode=1777 tmpfs "$m/tmp"
    cp /etc/resolv.conf "$m/etc/resolv.conf" 2>/dev/null || true
    while IFS= read -r bind; do
      [[ -n $bind ]] || continue
      mkdir -p "$m/${bind#*:}"
      mount --bind "${bind%%:*}" "$m/${bind#*:}"
    done <<<"$binds"
    exec chroot "$m" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" LANG=C.UTF-8 \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin CI="${CI:-}" \
      MEMRELEASE_ALLOW_SKIP="${MEMRELEASE_ALLOW_SKIP:-}" \
      bash -c "cd \"\$0\" && exec \"\$@\"" "$workdir" "$@"
  ' trixie-run "$root" "$layer" "${TRIXIE_WORKDIR:-/}" "$(printf '%s\n' "${TRIXIE_BIND[@]}")" \
    "${_TRIXIE_KEEP:-0}" "$@"
  status=$?
  rm -rf "$layer"
  return "$status"
}
