#!/usr/bin/env bash
# Installs the dependencies, builds the player and runs it.
# It shares build/ and its options with scripts/test.sh, so neither rebuilds what the other built.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build -DVELTO_BUILD_TESTS=ON -DVELTO_BUILD_BENCH=ON velto
./build/Classes/velto "$@"
