#!/usr/bin/env bash
# Configures and builds into a build folder: build.sh [folder] [cmake options...] [targets...]
# Arguments starting with '-' go to the configure step, the others name the targets to build
# (all of them when none is named).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
options=()
targets=()
for arg in "$@"; do
  if [[ $arg == -* ]]; then options+=("$arg"); else targets+=(--target "$arg"); fi
done
cmake -S . -B "$dir" -G Ninja "${options[@]}" >/dev/null
# One compile per processor rather than ninja's two more: compiles that take turns on a core
# evict each other's caches, and two cores ran the same units a tenth slower with four at once.
cmake --build "$dir" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" "${targets[@]}"
