#!/usr/bin/env bash
# CI stage: the release artefacts that users get, as a packager checks them: scripts/package.sh
# makes them into dist/ (each from a clean Release build), and test.d/36-reproducible.sh then
# builds them once more elsewhere to compare. Each .deb: lintian (no error, no warning), its
# program hardened; the amd64 one's files besides: desktop-file-validate and appstreamcli, the
# manual page, the changelog, the icons. The archive of each Windows build: its five items, the
# .exe stripped, hardened, declaring Windows 6.0, naming itself, all resources in one language;
# the .exe taken out of each archive run under wine (the win32 one under 32-bit wine).
#   MEMRELEASE_PACKAGE_ARTEFACTS="deb ..."  only those artefacts (default: all that package.sh makes)
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source scripts/lib/packages.sh
# The messages of a checker: every line but its "successful" summary must be absent. AppStream
# before 1.0 (Debian 12's 0.16) does not know the developer element that 1.0 asks for instead of
# developer_name, and notes it (info, not a failure): that one note is expected there.
# AppStream 1.0 (Debian 13's 1.0.5) warns of a missing home page (url-homepage-missing): the program
# has no public home page, and none is made up. AppStream's metadata format recommends the
# homepage URL but does not require it, so the warning is taken down to a note here, the one note
# expected there; lintian's tag for it is let pass there alone (lintian_clean).
appstream_old=0
dpkg --compare-versions "$(appstreamcli --version | awk '{print $NF}')" lt 1.0 && appstream_old=1
appstream_expected='^ *I: [a-z.]+:~: url-homepage-missing$'
appstream_options=(--override=url-homepage-missing=info)
if ((appstream_old)); then
  appstream_expected='^ *I: [a-z.]+:[0-9]+: unknown-tag developer$'
  appstream_options=()  # (0.16 knows no such tag)
fi
quiet() {
  local out
  out=$("$@" 2>&1) || fail "$1 failed: $out"
  out=$(grep -v '^✔ Validation was successful' <<<"$out" || true)
  if [[ $1 == appstreamcli ]]; then
    # (validate-tree puts each file's name on a line of its own above its messages)
    out=$(grep -vE "$appstream_expected|^\$|^[^ ].*\\.metainfo\\.xml\$" <<<"$out" || true)
  fi
  [[ -z $out ]] || fail "$*: $out"
}

read -ra artefacts <<<"${MEMRELEASE_PACKAGE_ARTEFACTS:-deb deb-arm64 win64 win32}"
echo "-- the release artefacts: scripts/package.sh ${artefacts[*]}"
bash scripts/package.sh "${artefacts[@]}"
version=$(sed -n 's/^project(memrelease VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
made() { [[ " ${artefacts[*]} " == *" $1 "* ]]; }

if made deb-arm64; then
  echo "-- the arm64 .deb: lintian, its program hardened"
  lintian_clean "dist/memrelease_${version}_arm64.deb"
  linux_hardened "dist/memrelease_${version}_arm64.deb" arm64
fi

deb=dist/memrelease_${version}_amd64.deb
[[ -f $deb ]] || fail "package.sh made no $deb"
echo "-- the .deb: lintian"
lintian_clean "$deb"

echo "-- the .deb: its program hardened"
linux_hardened "$deb" amd64

echo "-- the .deb: desktop entry, AppStream metadata, manual page, icons"
root=$work/deb
dpkg-deb -x "$deb" "$root"
quiet desktop-file-validate "$root/usr/share/applications/memrelease.desktop"
metainfo=$(ls "$root"/usr/share/metainfo/*.metainfo.xml)
quiet appstreamcli validate --no-net --pedantic "${appstream_options[@]}" "$metainfo"
quiet appstreamcli validate-tree --no-net --pedantic "${appstream_options[@]}" "$root"
grep -q "<release version=\"$version\" date=\"[0-9-]*\"" "$metainfo" || fail "no release $version in $metainfo"
zcat "$root/usr/share/man/man1/Memrelease.1.gz" | grep -q "\"memrelease $version\"" ||
  fail "the manual page does not name version $version"
zcat "$root/usr/share/doc/memrelease/changelog.gz" | head -1 | grep -q "^memrelease ($version) " ||
  fail "the changelog does not start with version $version"
zcat "$root/usr/share/man/man1/Memrelease.1.gz" | sed -n '/^\.SH FILES/,/^\.SH/p' | grep -q '/proc/meminfo' ||
  fail "the manual page's FILES does not name /proc/meminfo"
# The version's notes: CHANGELOG.md's first item, in the Debian changelog and the metadata.
note=$(sed -n "/^## $version /,/^## /{s/^- //p}" CHANGELOG.md | head -1 | cut -c1-40)
[[ -n $note ]] || fail "CHANGELOG.md has no notes for $version"
zcat "$root/usr/share/doc/memrelease/changelog.gz" | head -4 | tr -s ' \n' ' ' | grep -qF "* $note" ||
  fail "the changelog's entry is not CHANGELOG.md's for $version"
grep -qF "<li>$note" "$metainfo" || fail "the metadata's release notes are not CHANGELOG.md's"
# The picture as drawn at 32 pixels, and nothing but its pixels repeated at 64, 128 and 256;
# make_icon.py still draws the checked-in files.
icons=$root/usr/share/icons/hicolor
for size in 32 64 128 256; do
  [[ $(identify -format '%wx%h' "$icons/${size}x${size}/apps/memrelease.png") == "${size}x${size}" ]] ||
    fail "the ${size}x${size} icon has another size"
  convert "$icons/32x32/apps/memrelease.png" -filter point -resize "${size}x${size}" "$work/scaled.png"
  [[ $(compare -metric AE "$icons/${size}x${size}/apps/memrelease.png" "$work/scaled.png" null: 2>&1) == 0 ]] ||
    fail "the ${size}x${size} icon is not the 32x32 one pixel-doubled"
done
mkdir "$work/icon"
cp res/make_icon.py "$work/icon/"
python3 "$work/icon/make_icon.py"
for file in res/memrelease.ico res/memrelease*.png; do
  cmp -s "$file" "$work/icon/${file#res/}" || fail "$file is not what res/make_icon.py draws"
done

zips=()
for bits in 64 32; do
  made "win$bits" || continue
  if [[ $bits == 64 ]]; then triple=x86_64-w64-mingw32; else triple=i686-w64-mingw32; fi
  echo "-- win$bits: the archive"
  top=memrelease-$version-win$bits
  zip=dist/$top.zip
  [[ -f $zip ]] || fail "package.sh made no $zip"
  zips+=("$zip")
  items=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
  expected="$top/LICENSE.txt $top/Memrelease.exe $top/NOTICE-GCC-runtime.txt $top/NOTICE-mingw-w64.txt $top/README.txt "
  [[ $items == "$expected" ]] || fail "$zip holds: $items"
  unzip -q "$zip" -d "$work/win$bits"
  dir=$work/win$bits/$top
  diff <(tr -d '\r' <"$dir/LICENSE.txt") LICENSE >/dev/null || fail "LICENSE.txt in $zip differs"
  grep -q 'GCC RUNTIME LIBRARY EXCEPTION' "$dir/NOTICE-GCC-runtime.txt" || fail "no GCC exception in $zip"
  grep -q 'Files: mingw-w64-libraries/winpthreads/\*' "$dir/NOTICE-mingw-w64.txt" ||
    fail "no winpthreads licence in $zip"

  echo "-- win$bits: the .exe: hardened, stripped, Windows 6.0, its name, version and copyright, one language"
  windows_hardened "$zip" "$bits"
  exe=$dir/Memrelease.exe
  if "$triple-objdump" -h "$exe" | grep -q ' \.debug_'; then fail "$zip: the .exe has debug sections"; fi
  header=$("$triple-objdump" -p "$exe")
  for field in MajorOSystemVersion MajorSubsystemVersion MinorOSystemVersion MinorSubsystemVersion; do
    want=6
    [[ $field == Minor* ]] && want=0
    [[ $(awk -v f="$field" '$1 == f {print $2}' <<<"$header") == "$want" ]] || fail "$zip: $field is not $want"
  done
  # The version block's strings, UTF-16 in the file: each name is followed by its value.
  strings=$("$triple-strings" -el "$exe")
  value() { grep -A1 -x "$1" <<<"$strings" | sed -n 2p; }
  [[ $(value OriginalFilename) == Memrelease.exe ]] || fail "$zip: OriginalFilename $(value OriginalFilename)"
  for field in FileVersion ProductVersion; do
    [[ $(value $field) == "$version" ]] || fail "$zip: $field $(value $field)"
  done
  [[ $(value LegalCopyright) == "$(grep -m1 '^Copyright ' LICENSE)" ]] ||
    fail "$zip: LegalCopyright $(value LegalCopyright)"
  # The entries just above the leaves are the resources' languages: all Traditional Chinese.
  languages=$(awk '/Leaf:/ {print id} {id = $4}' <<<"$header" | sort -u | tr '\n' ' ')
  [[ $languages == "0x000404, " ]] || fail "$zip: resource languages $languages"
done

# The window's texts cannot be read from outside; the screenshot after the first tick shows them.
# The wine prefixes are those of the Windows stage's trees, made there or now.
if made win64; then
  echo "-- win64: the .exe out of the archive under wine"
  bash tests/e2e/e2e_windows.sh "$work/win64/memrelease-$version-win64/Memrelease.exe" \
    "$PWD/build-win64/wineprefix" "$PWD/build-win64/screenshot-from-archive.png"
fi
source scripts/lib/skip.sh
source scripts/lib/wine32.sh
if ! made win32; then
  :
elif wine32_kernel_refuses; then
  echo "-- win32: the .exe out of the archive runs in the VM stage's win32 guest (60-vm.sh):" \
    "this kernel runs no 32-bit code"
elif why=$(wine32_missing); then
  echo "-- win32: the .exe out of the archive SKIPPED: $why"
  skip_allowed || fail "the win32 .exe cannot run under CI: $why"
else
  echo "-- win32: the .exe out of the archive under 32-bit wine"
  bash tests/e2e/e2e_windows.sh "$work/win32/memrelease-$version-win32/Memrelease.exe" \
    "$PWD/build-win32/wineprefix" "$PWD/build-win32/screenshot-from-archive.png"
fi
echo "PASS: $deb ${zips[*]}"
