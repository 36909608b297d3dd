#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the packages and the benchmarks need, and
# Qt 6 for arm64 (multiarch) for the arm64 cross build; skips what is present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git file python3
  qt6-base-dev libgl-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xdotool x11-utils x11-apps imagemagick fonts-noto-cjk fonts-dejavu-core fonts-dejavu-extra locales
  openbox
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools wine64 zip unzip
  numactl stress-ng clang libclang-rt-14-dev libgmp-dev
  lintian desktop-file-utils appstream
  g++-aarch64-linux-gnu qemu-user-static
  diffoscope-minimal devscripts faketime
  at-spi2-core python3-pyatspi dbus-x11 orca
  sway wtype grim qt6-wayland
  mmdebstrap qemu-system-x86 e2fsprogs
)
# The arm64 build links against Debian's arm64 Qt, installed beside the host's (multiarch).
arm64_packages=(qt6-base-dev:arm64 libgl-dev:arm64)

sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

missing=()
for p in "${packages[@]}" "${arm64_packages[@]}"; do
  installed "$p" || missing+=("$p")
done

# The title-bar buttons that wine draws are glyphs of the Marlett font, which Debian ships in
# fonts-wine. The rest of that package would stand in for the faces that the wine tests map on
# purpose (its own "MS Sans Serif" among them), so only Marlett is taken from it, into a folder of
# its own that tests/support/wine64-run.sh copies into each prefix.
marlett=/usr/local/share/memrelease/wine-fonts/marlett.ttf
install_marlett() {
  [[ -f $marlett ]] && return 0
  local deb_dir
  deb_dir=$(mktemp -d)
  (cd "$deb_dir" && apt-get download -q fonts-wine >/dev/null 2>&1) || {
    $sudo apt-get update -qq
    (cd "$deb_dir" && apt-get download -q fonts-wine >/dev/null)
  }
  dpkg-deb -x "$deb_dir"/fonts-wine_*.deb "$deb_dir/files"
  $sudo install -D -m 644 "$deb_dir/files/usr/share/wine/fonts/marlett.ttf" "$marlett"
  rm -rf "$deb_dir"
}

if ((${#missing[@]} == 0)); then
  install_marlett
  exit 0
fi

if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  $sudo dpkg --add-architecture arm64
fi
$sudo apt-get update -qq
# An arm64 package's maintainer script cannot run here (no binfmt for arm64): its "Exec format
# error" leaves the package unconfigured but its files in place, which is all a cross build needs.
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" || {
  $sudo dpkg --configure -a || true
  for p in "${missing[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "unpacked\|installed" ||
      { echo "setup: $p could not be installed" >&2; exit 1; }
  done
}
install_marlett
