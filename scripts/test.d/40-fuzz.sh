#!/usr/bin/env bash
# Fuzzing stage: builds the libFuzzer targets with clang and runs each for about a minute;
# any finding fails the stage.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash fuzz/run.sh "${FUZZ_SECONDS:-60}"
