#!/usr/bin/env bash
# Installs what is missing, builds every tree and runs every test: the plain build, the
# sanitizer build, then each stage in scripts/test.d (windows, end-to-end, fuzzing, ...).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

echo "== build and unit tests"
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMEMRELEASE_WERROR=ON
ctest --test-dir build --output-on-failure --parallel 2 --timeout 300

echo "== sanitizer build (ASan + UBSan) and unit tests"
bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DMEMRELEASE_WERROR=ON -DMEMRELEASE_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan --output-on-failure --parallel 2 --timeout 300

shopt -s nullglob
for stage in scripts/test.d/*.sh; do
  echo "== $(basename "$stage")"
  bash "$stage"
done
echo "== all tests passed"
