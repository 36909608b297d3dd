#!/usr/bin/env bash
# Fault injection and soak on the real program under Xvfb: an allocation the kernel refuses, a
# release over the headroom, a bystander in the same memory cgroup, a total of 0 from the memory
# query, no room for the touching child process, and many releases in a row. Each script is
# bounded in time; one that the machine does not allow (no root, no cgroup, no Xvfb) is skipped
# with its reason, never failed for it, but a stage where every script skipped fails.
#   50-faults.sh [BUILD_DIR]   (default: build, the plain build of scripts/test.sh)
set -uo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
kLimitSeconds=240

if [[ ! -x $build/app/Memrelease ]]; then
  echo "faults: FAILED: the program is not built ($build/app/Memrelease)" >&2
  exit 1
fi

passed=0 failed=0 skipped=0
for script in tests/faults/[0-9]*.sh tests/soak/gui-soak.sh; do
  echo "-- $script"
  start=$SECONDS
  timeout --kill-after=15 "$kLimitSeconds" bash "$script" "$build"
  status=$?
  case $status in
    0)
      echo "   passed ($((SECONDS - start)) s)"
      passed=$((passed + 1))
      ;;
    77)
      echo "   skipped"
      skipped=$((skipped + 1))
      ;;
    124 | 137)
      echo "   FAILED: stopped after $kLimitSeconds s"
      failed=$((failed + 1))
      ;;
    *)
      echo "   FAILED (exit $status)"
      failed=$((failed + 1))
      ;;
  esac
done
echo "faults: $passed passed, $failed failed, $skipped skipped"
# A stage that ran nothing has proved nothing: every script skipped fails it too.
((passed > 0)) || { echo "faults: FAILED: every script was skipped" >&2; exit 1; }
((failed == 0))
