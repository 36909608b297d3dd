# Shared by the scripts that make and check packages. Source it; it defines functions only.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Prints the path of the file that a cpack run reports ("CPack: - package: /path/file generated.").
cpack_made() { sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p'; }

# Runs cpack -G $2 in build tree $1 and prints the path of the package it made.
package() { (cd "$1" && cpack -G "$2") | cpack_made; }

# lintian on .deb $1 reports no error and no warning.
lintian_clean() {
  local options=() report
  [[ $(id -u) -eq 0 ]] && options=(--allow-root)
  report=$(lintian "${options[@]}" "$1" 2>&1) || fail "lintian on $1: $report"
  if grep -E '^[EW]: ' <<<"$report"; then fail "lintian on $1"; fi
}

# Prints the first line of "$@" --version, or "not installed".
tool_version() {
  command -v "$1" >/dev/null || { echo "not installed"; return; }
  "$@" --version 2>/dev/null | head -1
}

# Prints the version of the installed Debian package $1, or "not installed".
package_version() {
  dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo "not installed"
}

# The build record of dist/: what the artefacts were made from and with, for whoever rebuilds
# them to compare (README: "Verifying a release"). Nothing in it depends on the time or the folder
# of the build, so the record is the same wherever the same commit is built with the same tools.
build_record() {
  local commit state
  commit=$(git rev-parse HEAD 2>/dev/null || echo unknown)
  state=clean
  [[ -z $(git status --porcelain --untracked-files=no 2>/dev/null) ]] || state="with local changes"
  cat <<RECORD
memrelease build record

version            $(sed -n 's/^project(memrelease VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
commit             $commit ($state)
SOURCE_DATE_EPOCH  $SOURCE_DATE_EPOCH ($(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC'))
built on           $(. /etc/os-release && echo "$PRETTY_NAME"), $(dpkg --print-architecture)

compilers
  amd64            $(tool_version g++)
  arm64            $(tool_version aarch64-linux-gnu-g++)
  win64            $(tool_version x86_64-w64-mingw32-g++-posix)
  win32            $(tool_version i686-w64-mingw32-g++-posix)
binutils
  amd64            $(tool_version ld)
  arm64            $(tool_version aarch64-linux-gnu-ld)
  win64            $(tool_version x86_64-w64-mingw32-ld)
  win32            $(tool_version i686-w64-mingw32-ld)
CMake              $(tool_version cmake)
Ninja              $(tool_version ninja)
Qt                 qt6-base-dev $(package_version qt6-base-dev:amd64) (amd64), $(package_version qt6-base-dev:arm64) (arm64)
mingw-w64          mingw-w64-x86-64-dev $(package_version mingw-w64-x86-64-dev), mingw-w64-i686-dev $(package_version mingw-w64-i686-dev), gcc-mingw-w64-base $(package_version gcc-mingw-w64-base)
C library          libc6 $(package_version libc6:amd64) (amd64), $(package_version libc6:arm64) (arm64)
dpkg               $(package_version dpkg)

artefacts (SHA256SUMS)
$(sed 's/^/  /' dist/SHA256SUMS)
RECORD
}
