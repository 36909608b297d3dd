#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset: clang, ASan + UBSan) and runs each for a while;
# fails on any finding. Usage: fuzz/run.sh [seconds per target, default 60] [target...]
# Targets: TextToIntegerFuzzer ExtendedToTextFuzzer ExtendedDifferentialFuzzer (the last against
# the x87 FPU, built where long double is the x87 type). Build and run files go to build-fuzz/;
# the seed corpus in fuzz/corpus/<target>/ is only read.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(TextToIntegerFuzzer ExtendedToTextFuzzer ExtendedDifferentialFuzzer)
out=build-fuzz

echo "-- building ${targets[*]}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${targets[@]}"

for target in "${targets[@]}"; do
  echo "-- running $target for ${seconds}s"
  corpus=$out/corpus/$target
  artifacts=$out/artifacts/$target/
  mkdir -p "$corpus" "$artifacts"
  # New inputs go to the working corpus in the build directory; the seeds stay as checked in.
  status=0
  # The progress lines are dropped; a finding's report is printed whole.
  "$out/fuzz/$target" "$corpus" "fuzz/corpus/$target" -max_total_time="$seconds" \
    -artifact_prefix="$artifacts" -print_final_stats=1 -max_len=64 2>&1 |
    grep -v -E '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse)' || status=$?
  if ((status != 0)); then
    echo "$target found a fault (exit $status); inputs in $artifacts" >&2
    exit 1
  fi
done
echo "-- no findings"
