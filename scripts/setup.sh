#!/usr/bin/env bash
# Installs the Debian packages one purpose needs, skipping what is present:
#   setup.sh run    what building and running the program needs (scripts/run.sh); on a machine
#                   without a display also the virtual display that run.sh falls back to
#   setup.sh test   all of that, and every tool of the tests, the packages and the benchmarks,
#                   with Qt 6 for arm64 (multiarch) for the arm64 cross build (scripts/test.sh,
#                   scripts/package.sh)
# Only "test" adds foreign architectures (arm64, i386) or writes outside the package manager's files
# (the Marlett font for wine, under /usr/local/share).
#   setup.sh --list run|test   prints the packages of that purpose and changes nothing
set -euo pipefail

# Building and running the program: the compiler and build tools, Qt's development files, sd-bus
# (libsystemd: the release asks systemd for a unit of its own), and the faces the window draws
# with (DejaVu Sans Condensed and DejaVu Sans, Noto Sans CJK TC).
run_packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-private-dev libgl-dev libsystemd-dev
  fonts-noto-cjk fonts-dejavu-core fonts-dejavu-extra
)
# Without a display, run.sh shows the window on Xvfb, finds it with xdotool, waits for the server
# with xdpyinfo (x11-utils), saves a screenshot with ImageMagick's import and closes the window
# with a small Python script.
headless_packages=(xvfb xdotool x11-utils imagemagick python3)

# ---- test packages: everything the tests, the packages and the benchmarks need beyond the above.
# One package (or one group of related packages) a line; add new ones here. Every name is one that
# Debian 12 and Debian 13 both have (libclang-rt-dev, not the versioned libclang-rt-14-dev; wine64
# is wine 8 on the one, wine 10 on the other), so no list is chosen by release.
test_packages=(
  git file python3 locales
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xdotool x11-utils x11-apps imagemagick
  openbox
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools wine64 zip unzip
  numactl stress-ng clang libclang-rt-dev libgmp-dev
  lintian desktop-file-utils appstream
  g++-aarch64-linux-gnu qemu-user-static
  diffoscope-minimal devscripts faketime
  at-spi2-core python3-pyatspi dbus-x11 orca
  sway wtype grim qt6-wayland
  gnome-shell kwin-wayland kwin-style-breeze libwayland-dev plasma-wayland-protocols python3-dbus python3-gi python3-pyqt6
  mmdebstrap qemu-system-x86 e2fsprogs
)
# ---- end of the test packages
# The arm64 build links against Debian's arm64 Qt, installed beside the host's (multiarch).
arm64_packages=(qt6-base-dev:arm64 qt6-base-private-dev:arm64 libgl-dev:arm64 libsystemd-dev:arm64)
# The i686 Windows program and its tests run under 32-bit wine (multiarch i386), in the same
# 64-bit prefixes as the x86_64 ones (WoW64, as on a 64-bit Windows).
i386_packages=(wine32:i386)

list_only=0
if [[ ${1:-} == --list ]]; then
  list_only=1
  shift
fi
purpose=${1:-}
case $purpose in
  run)
    packages=("${run_packages[@]}")
    [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]] || packages+=("${headless_packages[@]}")
    ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}" "${arm64_packages[@]}" "${i386_packages[@]}") ;;
  *)
    echo "usage: $0 [--list] run|test" >&2
    exit 2
    ;;
esac
if ((list_only)); then
  printf '%s\n' "${packages[@]}" | awk '!seen[$0]++'
  exit 0
fi

sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | awk 'NF && !seen[$0]++')

# The title-bar buttons that wine draws are glyphs of the Marlett font, which Debian ships in
# fonts-wine. The rest of that package would stand in for the faces that the wine tests map on
# purpose (its own "MS Sans Serif" among them), so only Marlett is taken from it, into a folder of
# its own that tests/support/wine64-run.sh copies into each prefix.
marlett=/usr/local/share/memrelease/wine-fonts/marlett.ttf
install_marlett() {
  [[ $purpose == test && ! -f $marlett ]] || return 0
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

if [[ $purpose == test ]]; then
  for arch in arm64 i386; do
    dpkg --print-foreign-architectures | grep -qx $arch || $sudo dpkg --add-architecture $arch
  done
fi
$sudo apt-get update -qq
# A package that the release does not have at all makes apt-get refuse the whole list: name it.
unknown=()
for p in "${missing[@]}"; do
  [[ $(apt-cache policy "$p" 2>/dev/null | awk '/Candidate:/ {print $2}') =~ ^(|\(none\))$ ]] &&
    unknown+=("$p")
done
if ((${#unknown[@]})); then
  echo "setup: $(. /etc/os-release && echo "$PRETTY_NAME") has no package ${unknown[*]}" >&2
  exit 1
fi
# An arm64 package's maintainer script cannot run here (no binfmt for arm64): its "Exec format
# error" leaves the package unconfigured but its files in place, which is all a cross build needs.
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" || {
  [[ $purpose == test ]] || { echo "setup: apt-get could not install: ${missing[*]}" >&2; exit 1; }
  $sudo dpkg --configure -a || true
  for p in "${missing[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "unpacked\|installed" ||
      { echo "setup: $p could not be installed" >&2; exit 1; }
  done
}
install_marlett
