#!/usr/bin/env bash
# Installs the dependencies, builds the player and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build -DVELTO_BUILD_TESTS=OFF -DVELTO_BUILD_BENCH=OFF
./build/Classes/velto "$@"
