#!/usr/bin/env bash
# Installs the dependencies, builds the player and the game's data folder, and runs the game:
# the player over the game's data (title screen first) unless the arguments name a --data folder.
# It shares build/ and its options with scripts/test.sh, so neither rebuilds what the other built.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build -DVELTO_BUILD_TESTS=ON -DVELTO_BUILD_BENCH=ON velto velto_game_data
data=(--data build/Game/Data)
for arg in "$@"; do
  if [[ $arg == --data ]]; then data=(); fi
done
./build/Classes/velto "${data[@]}" "$@"
