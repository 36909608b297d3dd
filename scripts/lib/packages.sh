# Shared by the scripts that make and check packages. Source it; it defines functions only.

source "$(dirname "${BASH_SOURCE[0]}")/fail.sh"

# Prints the path of the file that a cpack run reports ("CPack: - package: /path/file generated."),
# leaving out the metadata file (.json) that the External generator reports beside the archive.
cpack_made() { sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' | grep -v '\.json$'; }

# Runs cpack -G $2 in build tree $1 and prints the path of the package it made.
package() { (cd "$1" && cpack -G "$2") | cpack_made; }

# Prints the .deb of build tree $1: the one made there last, while it is newer than the tree's
# program, else a new one. So each tree's .deb is made once, whichever stage asks first.
tree_deb() {
  local deb
  deb=$(ls -t "$1"/memrelease_*.deb 2>/dev/null | head -1)
  if [[ -z $deb || $deb -ot $1/app/Memrelease ]]; then
    deb=$(package "$1" DEB)
  fi
  [[ -f $deb ]] || fail "cpack made no .deb in $1"
  echo "$deb"
}

# lintian on .deb $1 reports no error and no warning. One tag is let pass, and only where
# AppStream is 1.0 or later: appstream-metadata-validation-failed, which lintian gives for any
# message of appstreamcli validate-tree, and which AppStream 1.0 gives for the missing home page
# alone (url-homepage-missing; the program has none, and none is made up). The packaging stage
# checks that that is the metadata's only message (35-package.sh). An override in the package
# would not do: Debian 12's lintian does not know the tag and calls the override an error.
lintian_clean() {
  local options=() report
  [[ $(id -u) -eq 0 ]] && options=(--allow-root)
  dpkg --compare-versions "$(appstreamcli --version | awk '{print $NF}')" ge 1.0 &&
    options+=(--suppress-tags appstream-metadata-validation-failed)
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

# The program /usr/bin/Memrelease of .deb $1 (architecture $2: amd64 or arm64) is hardened as
# Debian's default build flags would make it, and lintian names none of its hardening tags, not
# even at info level.
#   PIE, stack protector, fortified functions, relro and immediate binding: hardening-check says
#   yes (it reads the dynamic section and the imported symbols, on either architecture).
#   Stack-clash probes: hardening-check recognises only the probing loop of very large frames; our
#   largest frames (8 KiB buffers) get unrolled probes, "or $0x0,(%rsp)" after each 4 KiB step,
#   which are counted here instead when it says unknown.
#   Branch protection: the program's functions start with endbr64 (x86_64) or paciasp (aarch64).
#   hardening-check wants the IBT/SHSTK mark in the ELF notes, which the linker keeps only when
#   every object carries it; where the C library's start files (crti.o) lack it, as on Debian 12,
#   no program gets the mark and its "no" is accepted on that ground alone.
linux_hardened() {
  local deb=$1 arch=$2 dir report line options=() disassembly
  dir=$(mktemp -d)
  dpkg-deb -x "$deb" "$dir"
  local program=$dir/usr/bin/Memrelease
  # (On arm64 its x86 disassembly fails, and says so; the lines read from the ELF still count.)
  report=$(hardening-check "$program" 2>/dev/null || true)
  echo "$report"
  for line in "Position Independent Executable" "Stack protected" "Fortify Source functions" \
              "Read-only relocations" "Immediate binding"; do
    grep -q "^ $line: yes" <<<"$report" || fail "$deb: hardening-check: $line is not yes"
  done
  if [[ $arch == amd64 ]]; then
    disassembly=$(objdump -d --no-show-raw-insn "$program")
    if ! grep -q "^ Stack clash protection: yes" <<<"$report"; then
      local probes
      probes=$(grep -cE 'or[q]? +\$0x0,\(%rsp\)' <<<"$disassembly" || true)
      ((probes > 0)) || fail "$deb: no stack-clash probes in the program"
      echo "   (stack-clash probes, unrolled: $probes)"
    fi
    local entries
    entries=$(grep -c 'endbr64' <<<"$disassembly" || true)
    ((entries > 100)) || fail "$deb: only $entries endbr64 in the program: not built with -fcf-protection"
    if ! grep -q "^ Control flow integrity: yes" <<<"$report"; then
      local crti
      crti=$(gcc -print-file-name=crti.o)
      if readelf -n "$crti" | grep -q 'x86 feature: IBT, SHSTK'; then
        fail "$deb: no IBT/SHSTK mark although the C library's start files have it"
      fi
      echo "   (control flow: $entries endbr64; no IBT/SHSTK mark, since $crti has none)"
    fi
  else
    # Stack clash: aarch64 assumes a 64 KiB guard and takes the frame record's store as the probe
    # of any smaller frame; ours are at most about 8 KiB, so there is nothing to probe explicitly.
    disassembly=$(aarch64-linux-gnu-objdump -d --no-show-raw-insn "$program")
    local signed
    signed=$(grep -c 'paciasp' <<<"$disassembly" || true)
    ((signed > 10)) || fail "$deb: only $signed paciasp in the program: not built with -mbranch-protection"
    echo "   (branch protection: $signed functions sign their return address)"
  fi
  [[ $(id -u) -eq 0 ]] && options=(--allow-root)
  report=$(lintian "${options[@]}" --display-info --pedantic "$deb" 2>&1 || true)
  if grep 'hardening-' <<<"$report"; then fail "$deb: lintian names a hardening tag"; fi
  rm -rf "$dir"
}

# The Memrelease.exe of Windows archive $1 ($2: 64 or 32 bits) is hardened: its PE header asks
# for ASLR, no-execute data and terminal-server awareness (and 64-bit ASLR on win64); the stack
# protector's runtime is linked in (its message is in the .exe) and no DLL beyond the system's
# is imported.
windows_hardened() {
  local zip=$1 bits=$2 dir header flag dlls triple=i686-w64-mingw32
  [[ $bits == 64 ]] && triple=x86_64-w64-mingw32
  dir=$(mktemp -d)
  unzip -q "$zip" -d "$dir"
  local exe
  exe=$(find "$dir" -name Memrelease.exe)
  header=$("$triple-objdump" -p "$exe")
  local flags=(DYNAMIC_BASE NX_COMPAT TERMINAL_SERVICE_AWARE)
  [[ $bits == 64 ]] && flags+=(HIGH_ENTROPY_VA)
  for flag in "${flags[@]}"; do
    grep -qw "$flag" <<<"$header" || fail "$zip: the .exe does not declare $flag"
  done
  grep -q 'stack smashing detected' "$exe" || fail "$zip: no stack protector runtime in the .exe"
  dlls=$(awk '/DLL Name:/ {print toupper($3)}' <<<"$header" | sort | tr '\n' ' ')
  # PSAPI.DLL: GetPerformanceInfo, the commit limit that a release leaves a reserve of.
  [[ $dlls == "ADVAPI32.DLL COMCTL32.DLL GDI32.DLL KERNEL32.DLL MSVCRT.DLL PSAPI.DLL USER32.DLL " ]] ||
    fail "$zip: the .exe imports $dlls"
  echo "$zip: $(grep -A5 '^DllCharacteristics' <<<"$header" | grep -oE '[A-Z_]{6,}' | tr '\n' ' ')stack protector, DLLs $dlls"
  rm -rf "$dir"
}
