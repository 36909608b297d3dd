#!/usr/bin/env bash
# Makes every release artefact into dist/, each from a clean Release build, and prints their
# names, sizes and SHA-256 sums (also kept in dist/SHA256SUMS), with a record of what built them
# (dist/BUILD-RECORD.txt: the commit, SOURCE_DATE_EPOCH, the tools' versions).
# package.sh [NAME...]: only the artefacts named (deb, deb-arm64, win64, win32); by default all,
# into a dist/ emptied of the artefacts it made before. It refuses to run where dist/ holds
# anything else: what a person put there is neither removed nor summed up with the artefacts.
#
# The artefacts are the same to the bit from any checkout of the same commit, built in any folder
# at any time: every time stamp in them is SOURCE_DATE_EPOCH (taken from the last commit unless
# set), which the compilers, Qt's resource compiler, the PE linker and CPack honour; the build's
# folders are mapped away (-ffile-prefix-map); the umask is 022, as dpkg-buildpackage sets it, so
# the files that CPack itself writes into a .deb get the same modes everywhere.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/packages.sh

if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) ||
    fail "package.sh: not a git checkout: set SOURCE_DATE_EPOCH to the release's time"
fi
[[ $SOURCE_DATE_EPOCH =~ ^[0-9]+$ ]] || fail "package.sh: SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH is not a count of seconds"
export SOURCE_DATE_EPOCH
umask 022

# The artefacts, one a line: its name and the preset (configure, build and package, in
# CMakePresets.json) that makes it. Another one, such as another architecture's .deb, is one more
# preset there and one more line here.
artefacts=(
  "deb       release"
  "deb-arm64 release-arm64"
  "win64     release-win64"
  "win32     release-win32"
)

# What this script puts in dist/.
own_file() {
  case $1 in
    memrelease_*_amd64.deb | memrelease_*_arm64.deb | memrelease-*-win64.zip | \
      memrelease-*-win32.zip | SHA256SUMS | BUILD-RECORD.txt) return 0 ;;
  esac
  return 1
}
if [[ -e dist && ! -d dist ]]; then fail "package.sh: dist is not a folder"; fi
if [[ -d dist ]]; then
  foreign=()
  for entry in dist/* dist/.[!.]* dist/..?*; do
    [[ -e $entry || -L $entry ]] || continue
    [[ -f $entry && ! -L $entry ]] && own_file "${entry#dist/}" || foreign+=("$entry")
  done
  ((${#foreign[@]} == 0)) ||
    fail "package.sh: dist/ holds what it did not make (${foreign[*]}): move it away first"
fi

wanted=("$@")
if ((${#wanted[@]} == 0)); then
  for line in "${artefacts[@]}"; do wanted+=("${line%% *}"); done
  rm -f dist/memrelease_*_amd64.deb dist/memrelease_*_arm64.deb dist/memrelease-*-win64.zip \
    dist/memrelease-*-win32.zip dist/SHA256SUMS dist/BUILD-RECORD.txt
fi
bash scripts/setup.sh test
mkdir -p dist

for name in "${wanted[@]}"; do
  found=""
  for line in "${artefacts[@]}"; do
    read -r artefact preset <<<"$line"
    [[ $artefact == "$name" ]] || continue
    found=1
    # Clean: a fresh cache (--fresh) and every target built anew (--clean-first).
    echo "== $name: a clean Release build (preset $preset)"
    cmake --preset "$preset" --fresh >/dev/null
    cmake --build --preset "$preset" --clean-first --parallel "$(nproc)"
    made=$(cpack --preset "$preset" | cpack_made)
    [[ -f $made ]] || { echo "package.sh: cpack --preset $preset made no package" >&2; exit 1; }
    cp "$made" dist/
  done
  [[ -n $found ]] || { echo "package.sh: no artefact named $name" >&2; exit 2; }
done

rm -f dist/SHA256SUMS dist/BUILD-RECORD.txt
sums=$(cd dist && LC_ALL=C sha256sum -- *)
echo "$sums" >dist/SHA256SUMS
build_record >dist/BUILD-RECORD.txt
echo "== dist/"
while read -r sum file; do
  printf '%-34s %9s bytes  sha256 %s\n' "$file" "$(stat -c %s "dist/$file")" "$sum"
done <dist/SHA256SUMS
echo "BUILD-RECORD.txt: commit $(git rev-parse --short HEAD 2>/dev/null || echo unknown)," \
  "SOURCE_DATE_EPOCH $SOURCE_DATE_EPOCH"
