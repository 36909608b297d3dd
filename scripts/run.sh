#!/usr/bin/env bash
# Installs what is missing, builds the program and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [[ ! -x build/app/memrelease ]]; then
  echo "The core is built; the window comes next."
  exit 0
fi
exec build/app/memrelease "$@"
