#!/usr/bin/env bash
# Configures and builds one tree named in CMakePresets.json: build.sh <preset> [cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
preset=$1
shift
cmake --preset "$preset" "$@" >/dev/null
cmake --build --preset "$preset" --parallel "$(nproc)"
