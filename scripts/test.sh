#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test.
# It shares build/ and its options with scripts/run.sh, so neither rebuilds what the other built.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The layout check comes first: it takes seconds, a build takes minutes.
bash scripts/format.sh
# The benchmarks are compiled too (not run), so a change that breaks one fails here.
bash scripts/build.sh build -DVELTO_BUILD_TESTS=ON -DVELTO_BUILD_BENCH=ON all benchmarks
# Twice as many suites as processors: some wait on sockets, timers and child processes.
ctest --test-dir build --output-on-failure -j "$(($(nproc) * 2))"
