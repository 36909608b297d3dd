#!/usr/bin/env bash
# CI stage: the Linux program for arm64, cross-built with Debian's aarch64 compiler against the
# multiarch arm64 Qt 6. Under qemu-aarch64-static: the unit tests (core, OS, toolkit with its fake
# backend, the window on Qt's offscreen platform), then the program itself on Xvfb beside the
# host's build; finally its .deb from the same CPack rules as the amd64 one.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build-arm64  # the arm64 preset's tree
host=build         # the default preset's tree: the reference program

echo "-- build"
bash scripts/build.sh arm64

echo "-- unit tests under qemu"
# The preset leaves out the soak (hundreds of releases, each forking a toucher): the host's.
ctest --preset arm64

echo "-- the program on Xvfb under qemu"
[[ -x $host/app/Memrelease ]] || bash scripts/build.sh default
bash tests/e2e/e2e_emulated.sh "$build/app/Memrelease" "$host/app/Memrelease"

echo "-- cpack -G DEB"
(cd "$build" && rm -f memrelease_*.deb && cpack -G DEB >/dev/null)
deb=$(ls "$build"/memrelease_*_arm64.deb)
[[ $(dpkg-deb -f "$deb" Architecture) == arm64 ]] || { echo "FAIL: $deb is not arm64" >&2; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 fonts-noto-cjk fonts-dejavu-extra; do
  [[ $depends == *"$needed"* ]] || { echo "FAIL: $deb does not depend on $needed" >&2; exit 1; }
done
contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/Memrelease ./usr/share/applications/memrelease.desktop \
  ./usr/share/icons/hicolor/32x32/apps/memrelease.png; do
  grep -q " $file\$" <<<"$contents" || { echo "FAIL: $file missing from $deb" >&2; exit 1; }
done
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/bin/Memrelease | file - | grep -q 'ARM aarch64' ||
  { echo "FAIL: the program in $deb is not an arm64 binary" >&2; exit 1; }
echo "PASS: $deb"
