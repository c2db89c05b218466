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
cmake --build "$dir" "${targets[@]}"
