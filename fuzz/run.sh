#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for a while; fails on any
# finding. Usage: fuzz/run.sh [seconds per target, default 60] [target...]
# Targets: TextToIntegerFuzzer ExtendedToTextFuzzer. Build and run files go to $FUZZ_BUILD_DIR
# (default build-fuzz/); the seed corpus in fuzz/corpus/<target>/ is only read.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(TextToIntegerFuzzer ExtendedToTextFuzzer)
out=${FUZZ_BUILD_DIR:-build-fuzz}
cxx=${CXX_FUZZ:-clang++}
mkdir -p "$out"

flags=(-std=c++20 -O1 -g -I. -Wall -Wextra -Wpedantic -Werror
       -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
# The production sources each target checks.
core=(base/Exception.cpp memory/ExtendedToText.cpp memory/MemoryStatus.cpp memory/TextToInteger.cpp)

for target in "${targets[@]}"; do
  echo "-- building $target"
  "$cxx" "${flags[@]}" "fuzz/$target.cpp" "${core[@]}" -o "$out/$target"
done

for target in "${targets[@]}"; do
  echo "-- running $target for ${seconds}s"
  corpus=$out/corpus/$target
  artifacts=$out/artifacts/$target/
  mkdir -p "$corpus" "$artifacts"
  # New inputs go to the working corpus in the build directory; the seeds stay as checked in.
  status=0
  # The progress lines are dropped; a finding's report is printed whole.
  "$out/$target" "$corpus" "fuzz/corpus/$target" -max_total_time="$seconds" \
    -artifact_prefix="$artifacts" -print_final_stats=1 -max_len=64 2>&1 |
    grep -v -E '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse)' || status=$?
  if ((status != 0)); then
    echo "$target found a fault (exit $status); inputs in $artifacts" >&2
    exit 1
  fi
done
echo "-- no findings"
