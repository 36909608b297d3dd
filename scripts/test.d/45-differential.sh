#!/usr/bin/env bash
# Differential stage: the exact type and the status texts against the x87 FPU and the x87
# implementation they replaced. A bounded, deterministic run (the status rows, 10 million random
# (total, available) pairs, values built on and next to rounding ties, every exponent of the x87
# type) in the default tree; the differential fuzzer runs for a fixed time in the fuzzing stage.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset default >/dev/null
cmake --build --preset differential --parallel "$(nproc)"
build/fuzz/x87/ExtendedDifferentialCheck "${DIFFERENTIAL_PAIRS:-10000000}"
