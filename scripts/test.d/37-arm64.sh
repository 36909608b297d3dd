#!/usr/bin/env bash
# CI stage: the Linux program for arm64, cross-built with Debian's aarch64 compiler against the
# multiarch arm64 Qt 6. Under qemu-aarch64-static: the unit tests (core, OS, toolkit with its fake
# backend, the window on Qt's offscreen platform), then the program itself on Xvfb beside the
# host's build; finally its .deb from the same CPack rules as the amd64 one, checked against it.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build-arm64  # the arm64 preset's tree
host=build         # the default preset's tree: the reference program and .deb
source scripts/lib/packages.sh

echo "-- build"
bash scripts/build.sh arm64

echo "-- unit tests under qemu"
# The preset leaves out the soak (hundreds of releases, each forking a toucher): the host's.
ctest --preset arm64

echo "-- the program on Xvfb under qemu"
[[ -x $host/app/Memrelease ]] || bash scripts/build.sh default
bash tests/e2e/e2e_emulated.sh "$build/app/Memrelease" "$host/app/Memrelease"

echo "-- the .deb: arm64, lintian clean, the same files as the amd64 one"
deb=$(tree_deb "$build")
[[ $(dpkg-deb -f "$deb" Architecture) == arm64 ]] || fail "$deb is not arm64"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/bin/Memrelease | file - | grep -q 'ARM aarch64' ||
  fail "the program in $deb is not an arm64 binary"
lintian_clean "$deb"
host_deb=$(tree_deb "$host")
files() { dpkg-deb -c "$1" | awk '{print $6}' | sort; }
diff <(files "$host_deb") <(files "$deb") || fail "$deb and $host_deb hold different files"
[[ $(dpkg-deb -f "$deb" Depends) == "$(dpkg-deb -f "$host_deb" Depends)" ]] ||
  fail "$deb depends on $(dpkg-deb -f "$deb" Depends)"
echo "PASS: $deb"
