#!/usr/bin/env bash
# Fault injection and soak on the real program under Xvfb: an allocation the kernel refuses, a
# release over the headroom, a bystander in the same memory cgroup, a total of 0 from the memory
# query, no room for the touching child process, and many releases in a row. Each script is
# bounded in time; one that the machine does not allow (no root, no cgroup, no Xvfb) is skipped
# with its reason (under CI it fails), and a stage where every script skipped fails.
#   50-faults.sh [BUILD_DIR]   (default: build, the plain build of scripts/test.sh)
set -uo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
kLimitSeconds=240

source scripts/lib/bounded.sh
require_built faults "$build/app/Memrelease"
for script in tests/faults/[0-9]*.sh tests/soak/gui-soak.sh; do
  echo "-- $script"
  run_bounded "$kLimitSeconds" "" bash "$script" "$build"
done
stage_verdict faults script
