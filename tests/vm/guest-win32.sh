#!/usr/bin/env bash
# In the win32 virtual machine, as root, from the job service at boot: what the host's stages give
# the i686 Windows program under 32-bit wine, for a host whose own kernel runs no 32-bit code
# (Debian's kernel does): its tests (tests/e2e/win32_suite.sh), the .exe out of the release
# archive end to end, and random input with the share's seeds; all as the user, from a copy of
# the share's scripts and programs. Writes the results to the host's share and powers off.
set -uo pipefail
source /mnt/host/guest-start.sh

finish() {
  echo "JOB done" >>"$results"
  sync
  systemctl poweroff --no-block
  exit 0
}

result "TIME job-start $(uptime_s)"
result "INFO release: $(. /etc/os-release && echo "$PRETTY_NAME"), kernel $(uname -r)"
result "INFO wine: $(/usr/lib/wine/wine --version 2>&1)"
home=$(getent passwd "$user" | cut -d: -f6)
repo=$home/repo
prefix=$home/wineprefix
# The scripts and the programs run from the guest's own disk, the font from where the set-up puts it.
install -D -m 644 "$share/marlett.ttf" /usr/local/share/memrelease/wine-fonts/marlett.ttf
cp -r "$share/repo" "$repo"
chown -R "$user:" "$repo"
as_user() { runuser -u "$user" -- env HOME="$home" "$@"; }

start=$SECONDS
status=0
as_user bash "$repo/tests/e2e/win32_suite.sh" "$repo/build-win32" "$prefix" \
  >"$out/win32-suite.log" 2>&1 || status=$?
# Each check of the suite as a result line: "-- NAME: passed (N s): ..." or "-- NAME: FAILED ...".
sed -n 's/^-- \(.*\): passed (\([^)]*\))\(.*\)$/PASS \1 (\2)\3/p; s/^-- \(.*\): FAILED \(.*\)$/FAIL \1 \2/p' \
  "$out/win32-suite.log" >>"$results"
grep -qE '^(PASS|FAIL) ' "$results" || result "FAIL no check of the suite ran: $(tail -1 "$out/win32-suite.log")"
result "INFO suite: $(tail -1 "$out/win32-suite.log") (exit $status)"
result "TIME win32-suite $((SECONDS - start)) s"
((status == 0)) || result "FAIL win32_suite.sh ended with exit $status"

# check NAME LOG COMMAND...: COMMAND as the user, its output in out/LOG; a PASS or FAIL line.
check() {
  local name=$1 log=$2 start=$SECONDS status=0
  shift 2
  as_user "$@" >"$out/$log" 2>&1 || status=$?
  if ((status == 0)); then
    result "PASS $name ($((SECONDS - start)) s)"
  else
    result "FAIL $name (exit $status, out/$log)"
  fi
}
program=$repo/build-win32/app/windows/Memrelease.exe
if [[ -f $repo/dist-win32/Memrelease.exe ]]; then
  check "the .exe out of the release archive, end to end" archive-e2e.log \
    bash "$repo/tests/e2e/e2e_windows.sh" "$repo/dist-win32/Memrelease.exe" "$prefix"
else
  result "INFO no release archive of this commit in dist/: its .exe not tried"
fi
# Random input, as the Windows stage gives the i686 program: the fixed seeds and a new one.
for seed in $(cat "$share/seeds"); do
  check "random input, seed $seed, 10 s" "random-$seed.log" \
    bash "$repo/tests/random/random_windows.sh" "$program" "$prefix" "$seed" 10
done
finish
