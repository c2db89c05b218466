#!/usr/bin/env bash
# Clean build with a cold compiler cache, recording each compile and link's CPU time:
# measure-build.sh <folder> [cmake options...]
# Writes <folder>/unit-times.txt (user s, system s, wall s, output) and prints the totals
# and the costliest units. Jobs: VELTO_JOBS (default 3).
# A clean build with tests and benchmarks configured (the benchmarks not built) took 2,205 s of
# CPU at two jobs, units by folder: tests/ 885, Runtime/ 419, Game/ 280, Managed/ 245 (the UI
# 83, 99 at -O2), Platform/ 170 (the WebSocket client 32, 58 before its streams took one handler
# type), tools/ 96, Classes/ 50; links 28 in all (lld). Per folder the figures vary by a tenth
# from one clean build to the next on a shared machine.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:?build folder}
shift
# The folder is deleted first: refuse anything that holds sources.
if [[ -e $dir/CMakeLists.txt || -d $dir/.git ]]; then
  echo "measure-build.sh: $dir holds sources, not a build" >&2
  exit 1
fi
rm -rf "$dir"
mkdir -p "$dir"
times=$(realpath "$dir")/unit-times.txt
: >"$times"
launcher=$(realpath scripts/time-unit.sh)
VELTO_UNIT_TIMES=$times cmake -S . -B "$dir" -G Ninja -DVELTO_USE_CCACHE=OFF \
  -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" -DCMAKE_C_COMPILER_LAUNCHER="$launcher" \
  -DCMAKE_CXX_LINKER_LAUNCHER="$launcher" "$@" >/dev/null
VELTO_UNIT_TIMES=$times /usr/bin/time -f "build: %U user s, %S system s, %e wall s" \
  cmake --build "$dir" -j "${VELTO_JOBS:-3}" >"$dir/build-output.txt"
awk '{u+=$1; s+=$2} $4 ~ /^tests\// {tu+=$1; ts+=$2}
     END {printf "units: %.1f user min, %.1f system min (tests %.1f + %.1f)\n", u/60, s/60, tu/60, ts/60}' "$times"
sort -k1,1 -g -r "$times" | head -20
