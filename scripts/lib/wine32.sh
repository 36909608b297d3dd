# Sourced by the stages that run the i686 Windows program: whether this machine runs 32-bit
# wine, asked of its own loader (a kernel without IA32 emulation refuses to start it: Exec format
# error). wine32_missing prints why not and succeeds when it cannot run; fails when it can.
WINE32_LOADER=${WINE32_LOADER:-/usr/lib/wine/wine}
_WINE32_NO_IA32="this kernel does not run 32-bit x86 code"
wine32_missing() {
  local out
  if [[ ! -x $WINE32_LOADER ]]; then
    echo "32-bit wine is not installed ($WINE32_LOADER; scripts/setup.sh test installs wine32:i386)"
  elif ! out=$("$WINE32_LOADER" --version 2>&1); then
    if [[ $out == *"Exec format error"* ]]; then
      echo "$_WINE32_NO_IA32: $WINE32_LOADER --version: $(tail -1 <<<"$out")"
    else
      echo "32-bit wine does not start: $WINE32_LOADER --version: $(tail -1 <<<"$out")"
    fi
  else
    return 1
  fi
}

# wine32_kernel_refuses: succeeds where 32-bit wine is installed but this kernel runs no 32-bit
# code; there the VM stage's win32 guest (Debian's kernel runs it) runs the i686 tests.
wine32_kernel_refuses() {
  local why
  why=$(wine32_missing) && [[ $why == "$_WINE32_NO_IA32"* ]]
}
