#!/usr/bin/env bash
# Runs a Windows program under 64-bit wine in a prefix of its own:
#   wine64-run.sh [--prefix DIR] [--logpixels DPI] [--test] PROGRAM [ARGS...]
# A 32-bit program runs in the same 64-bit prefix (wine64 hands it to the 32-bit loader of wine32,
# WoW64), as it runs on a 64-bit Windows.
# The prefix is made on first use (under a lock, as CTest may start two tests at once); mono and
# gecko are not installed, wine's debug output is off, and the wine server stays up for a minute.
# --logpixels sets the display resolution in the prefix as it is made, before any session that
# runs a program starts: wine 10 keeps the resolution its session started with (a value written
# while it runs reaches no process of it; wine 8 read it at each process's start), so a prefix
# holds one resolution for good.
# --test: PROGRAM is a test program (GoogleTest's), which prints before it runs anything. Now and
# then wine ends such a run within a moment, failed, before the program has printed a word (seen
# on about one run in a thousand, with either width): a run that ends so, silent and failed within
# 2 s, is run once more, and says so on stderr. Its output is passed on as it comes: written to
# files and followed there until the program ends, so that a process of wine's that outlives it
# cannot hold the caller's pipe open.
set -euo pipefail
if [[ ${1:-} == --prefix ]]; then
  export WINEPREFIX=$2
  shift 2
fi
logpixels=
if [[ ${1:-} == --logpixels ]]; then
  logpixels=$2
  shift 2
fi
test_program=0
if [[ ${1:-} == --test ]]; then
  test_program=1
  shift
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
  # The prefix counts as made only once every step below has succeeded; a step that fails stops
  # here with its name and the end of its output, and the next run starts the set-up again.
  ready=$WINEPREFIX/.memrelease-prefix-ready
  if [[ ! -f $ready ]]; then
    log=$WINEPREFIX/setup.log
    step() {
      local what=$1
      shift
      "$@" >"$log" 2>&1 9>&- </dev/null || {
        echo "wine64-run.sh: setting up $WINEPREFIX: $what failed (exit $?):" >&2
        tail -5 "$log" >&2
        exit 1
      }
    }
    step "wineboot -i" "$wine" wineboot -i
    # Xvfb has no window manager: wine draws the frames itself (a managed window would wait 2 s
    # for one at every hide). The form font "MS Sans Serif" maps to installed fonts of its
    # metrics: DejaVu Sans Condensed has the 13-pixel line at -11, and Noto Sans CJK TC, linked
    # to it, shows the Chinese characters.
    reg() { step "reg add $1 /v $3" "$wine" reg add "$@" /f; }
    reg 'HKCU\Software\Wine\X11 Driver' /v Managed /d N
    substitutes='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes'
    reg "$substitutes" /v "MS Sans Serif" /d "DejaVu Sans Condensed"
    reg "$substitutes" /v "PMingLiU" /d "Noto Sans CJK TC"
    reg "$substitutes" /v "MingLiU" /d "Noto Sans CJK TC"
    reg 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
      /v "DejaVu Sans Condensed" /t REG_MULTI_SZ /d "NotoSansCJK-Regular.ttc,Noto Sans CJK TC"
    # The title-bar buttons are glyphs of Marlett (scripts/setup.sh test puts it in place); without
    # it they draw as the letters "0 1 r".
    marlett=${MEMRELEASE_MARLETT:-/usr/local/share/memrelease/wine-fonts/marlett.ttf}
    step "copying the caption-button font $marlett (scripts/setup.sh test installs it)" \
      install -D -m 644 "$marlett" "$WINEPREFIX/drive_c/windows/Fonts/marlett.ttf"
    if [[ -n $logpixels ]]; then
      reg 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$logpixels"
      reg 'HKCU\Software\Wine\Fonts' /v LogPixels /t REG_DWORD /d "$logpixels"
    fi
    step "wineserver -w" "$wineserver" -w
    touch "$ready"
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

((test_program)) || exec "$wine" "$@"
out=$(mktemp) err=$(mktemp) program=
trap '[[ -z $program ]] || kill "$program" 2>/dev/null; rm -f "$out" "$err"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
for attempt in 1 2; do
  start=$SECONDS status=0
  "$wine" "$@" >"$out" 2>"$err" </dev/null &
  program=$!
  tail -c +1 -s 0.01 --pid="$program" -f "$out" &
  follow_out=$!
  tail -c +1 -s 0.01 --pid="$program" -f "$err" >&2 &
  follow_err=$!
  wait "$program" || status=$?
  program=
  wait "$follow_out" "$follow_err"
  if ((status == 0 || attempt == 2 || SECONDS - start > 2)) || [[ -s $out || -s $err ]]; then break; fi
  echo "wine64-run.sh: $1 ended (exit $status) before printing anything: run once more" >&2
done
exit "$status"
