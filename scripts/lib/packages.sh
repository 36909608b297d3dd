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
