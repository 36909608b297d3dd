#!/usr/bin/env bash
# The installed program: cmake --install into a scratch root, the end-to-end test on the
# installed binary under Xvfb, and the .deb that cpack makes from the same rules.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/packages.sh
build=build  # the default preset's tree
[[ -x $build/app/Memrelease ]] || bash scripts/build.sh default
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

echo "-- cmake --install"
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
for file in usr/bin/Memrelease usr/share/applications/memrelease.desktop \
  usr/share/icons/hicolor/32x32/apps/memrelease.png; do
  [[ -f $root/$file ]] || fail "not installed: /$file"
done
grep -qx 'Exec=Memrelease' "$root/usr/share/applications/memrelease.desktop"
grep -qx 'Icon=memrelease' "$root/usr/share/applications/memrelease.desktop"

echo "-- the installed binary under Xvfb, without a window manager and under openbox"
bash tests/e2e/e2e_linux.sh "$root/usr/bin/Memrelease"
E2E_WINDOW_MANAGER=openbox bash tests/e2e/e2e_linux.sh "$root/usr/bin/Memrelease"

echo "-- the tree's .deb"
deb=$(tree_deb "$build")
[[ $(dpkg-deb -f "$deb" Package) == memrelease ]]
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 fonts-noto-cjk fonts-dejavu-extra; do
  [[ $depends == *"$needed"* ]] || fail "$deb does not depend on $needed"
done
# Qt's Wayland platform, without which a Wayland desktop needs XWayland for the window.
[[ $(dpkg-deb -f "$deb" Recommends) == *qt6-wayland* ]] || fail "$deb does not recommend qt6-wayland"
contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/Memrelease ./usr/share/applications/memrelease.desktop \
  ./usr/share/icons/hicolor/32x32/apps/memrelease.png; do
  grep -q " $file\$" <<<"$contents" || fail "$file missing from $deb"
done
if [[ $(id -u) -eq 0 ]]; then
  dpkg --dry-run -i "$deb" >/dev/null  # its dependencies are met here
fi
echo "PASS: $deb"
