#!/usr/bin/env bash
# Runs a Windows program under 64-bit wine in a prefix of its own: wine64-run.sh [--prefix DIR] PROGRAM [ARGS...]
# The prefix is made on first use (under a lock, as CTest may start two tests at once); mono and
# gecko are not installed, wine's debug output is off, and the wine server stays up for a minute.
set -euo pipefail
if [[ ${1:-} == --prefix ]]; then
  export WINEPREFIX=$2
  shift 2
fi
: "${WINEPREFIX:?set WINEPREFIX or pass --prefix DIR}"
export WINEPREFIX
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine=${WINE64:-/usr/lib/wine/wine64}
wineserver=${WINESERVER:-/usr/lib/wine/wineserver}

mkdir -p "$WINEPREFIX"
(
  flock 9
  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    "$wine" wineboot -i >/dev/null 2>&1 9>&- || true
    # Xvfb has no window manager: wine draws the frames itself (a managed window would wait 2 s
    # for one at every hide). The form font "MS Sans Serif" maps to installed fonts of its
    # metrics: DejaVu Sans Condensed has the 13-pixel line at -11, and Noto Sans CJK TC, linked
    # to it, shows the Chinese characters.
    reg() { "$wine" reg add "$@" /f >/dev/null 2>&1 9>&- || true; }
    reg 'HKCU\Software\Wine\X11 Driver' /v Managed /d N
    substitutes='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes'
    reg "$substitutes" /v "MS Sans Serif" /d "DejaVu Sans Condensed"
    reg "$substitutes" /v "PMingLiU" /d "Noto Sans CJK TC"
    reg "$substitutes" /v "MingLiU" /d "Noto Sans CJK TC"
    reg 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
      /v "DejaVu Sans Condensed" /t REG_MULTI_SZ /d "NotoSansCJK-Regular.ttc,Noto Sans CJK TC"
    "$wineserver" -w || true
  fi
  # A server that outlives each program by a minute makes the next start ten times faster
  # (0.1 s instead of 1-3 s); it fails harmlessly when one is running already. The services that
  # wine starts with a new server live as long as it does, so they are started here, away from
  # the program's output: a caller reading that output to its end would otherwise wait for them.
  # 9>&-: neither may hold the lock.
  if "$wineserver" -p60 >/dev/null 2>&1 9>&-; then
    "$wine" wineboot >/dev/null 2>&1 9>&- </dev/null || true
  fi
) 9>"$WINEPREFIX.lock"

exec "$wine" "$@"
