# The start of each guest's job, run as root from the job service at boot: the host's share, the
# results file written anew, the user, and the result lines. Source it.
# shellcheck shell=bash
share=/mnt/host
out=$share/out
mkdir -p "$out"
results=$out/results
: >"$results"
user=tester
uptime_s() { cut -d' ' -f1 /proc/uptime; }
result() { echo "$*" >>"$results"; }
