#!/usr/bin/env bash
# Installs what is missing, builds every tree and runs every test: the default and the sanitizers
# presets, then each stage in scripts/test.d (windows, end-to-end, fuzzing, ...).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test

echo "== build and unit tests"
bash scripts/build.sh default
ctest --preset default

echo "== sanitizer build (ASan + UBSan) and unit tests"
bash scripts/build.sh sanitizers
ctest --preset sanitizers

shopt -s nullglob
for stage in scripts/test.d/*.sh; do
  echo "== $(basename "$stage")"
  bash "$stage"
done
echo "== all tests passed"
