#!/usr/bin/env bash
# CI stage: the release artefacts are reproducible. scripts/package.sh makes all of them (the amd64
# and arm64 .deb, the win64 and win32 zips) twice from the same commit: once in this checkout, as
# the release is made (the dist/ that test.d/35-package.sh made and checked, where it is of this
# commit, else anew), and once in a second clone in a folder of another name and depth, with
# another umask (002), time zone (Asia/Taipei) and locale (C), under a clock three days ahead
# (faketime) and with every source file's time changed. Every file of dist/ must be the same to
# the byte; for one that differs, diffoscope's report shows where, and the stage fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/packages.sh
start=$SECONDS

# The second build clones the commit, so what is built here must be that commit.
[[ -z $(git status --porcelain --untracked-files=no) ]] ||
  fail "local changes to tracked files: the second build would not see them; commit first"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
other=$work/elsewhere/a-deeper/second-checkout
mkdir -p "$(dirname "$other")"
git clone --quiet --no-hardlinks "$PWD" "$other"
git -C "$other" checkout --quiet --detach "$(git rev-parse HEAD)"
# Files checked out at another time: the build must not read any file's time.
find "$other" -path "$other/.git" -prune -o -exec touch -h -d '2001-02-03 04:05:06' {} +

# dist/ of this commit, with every artefact: what the packaging stage made and checked.
of_this_commit() {
  local record=dist/BUILD-RECORD.txt name
  [[ -f $record ]] && grep -qx "commit             $(git rev-parse HEAD) (clean)" "$record" || return 1
  for name in amd64.deb arm64.deb win64.zip win32.zip; do
    compgen -G "dist/memrelease*$name" >/dev/null || return 1
  done
}
if of_this_commit; then
  echo "-- first build, here: dist/ of $(git rev-parse --short HEAD) as the packaging stage made it"
else
  echo "-- first build, here"
  bash scripts/package.sh
fi
first=$SECONDS

echo "-- second build, in $other: umask 002, TZ Asia/Taipei, LC_ALL C, the clock 3 days ahead"
(
  umask 002
  cd "$other"
  TZ=Asia/Taipei LC_ALL=C LANG=C faketime -f '+3d' bash scripts/package.sh
)

echo "-- the two dist/ folders"
diff <(ls dist) <(ls "$other/dist") || fail "the two builds made different files"
differing=()
for file in dist/*; do
  name=${file#dist/}
  if cmp -s "$file" "$other/dist/$name"; then
    echo "same: $name ($(sha256sum <"$file" | cut -c1-16)...)"
  else
    echo "DIFFERENT: $name; diffoscope's report:"
    diffoscope --text - "$file" "$other/dist/$name" || true
    differing+=("$name")
  fi
done
((${#differing[@]} == 0)) || fail "not reproducible: ${differing[*]}"

echo "PASS: the artefacts of $(git rev-parse --short HEAD) are reproducible" \
  "(first build $((first - start)) s, second $((SECONDS - first)) s, stage $((SECONDS - start)) s)"
