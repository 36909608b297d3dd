#!/usr/bin/env bash
# CI stage: the Linux program for arm64, cross-built with Debian's aarch64 compiler against the
# multiarch arm64 Qt 6. Under qemu-aarch64-static: the unit tests (core, OS, toolkit with its fake
# backend, the window on Qt's offscreen platform), then the program itself on Xvfb beside the
# host's build; finally its .deb from the same CPack rules as the amd64 one.
#   35-arm64.sh [HOST_BUILD_DIR]   (default: build, the plain build of scripts/test.sh)
set -euo pipefail
cd "$(dirname "$0")/../.."
host=${1:-build}
build=build-arm64

echo "-- build"
bash scripts/build.sh "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMEMRELEASE_WERROR=ON

echo "-- unit tests under qemu"
# The soak (hundreds of releases, each forking a toucher) is for the host's build.
ctest --test-dir "$build" --output-on-failure --parallel 2 --timeout 300 -LE soak

echo "-- the program on Xvfb under qemu"
[[ -x $host/app/Memrelease ]] || bash scripts/build.sh "$host" -DCMAKE_BUILD_TYPE=RelWithDebInfo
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
