#!/usr/bin/env bash
# Builds the benchmarks in release mode into their own folder and prints one table: each
# benchmark, its peer of the same run, the ratio of their medians.
#
#   bench.sh [program...]        every program of bench/ when none is named
#
# Settings (environment): BENCH_DIR (build folder, default build-bench), BENCH_REPETITIONS
# (default 5), BENCH_JOBS (parallel build jobs, default 3), BENCH_FILTER (a --benchmark_filter
# for every program). Each program's JSON goes to $BENCH_DIR/bench-results/<program>.json,
# the table beside them as summary.txt and summary.json.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${BENCH_DIR:-build-bench}
repetitions=${BENCH_REPETITIONS:-5}
jobs=${BENCH_JOBS:-3}
results="$dir/bench-results"

if [ $# -gt 0 ]; then
  programs=("$@")
else
  programs=()
  for source in bench/*Bench.cpp; do programs+=("$(basename "$source" .cpp)"); done
fi

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTO_BUILD_TESTS=OFF -DVELTO_BUILD_BENCH=ON \
  -DVELTO_SANITIZE= >/dev/null
cmake --build "$dir" -j "$jobs" --target "${programs[@]}"

mkdir -p "$results"
failed=()
for program in "${programs[@]}"; do
  echo "== $program" >&2
  args=(--benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true
        --benchmark_out="$results/$program.json" --benchmark_out_format=json)
  if [ -n "${BENCH_FILTER:-}" ]; then args+=(--benchmark_filter="$BENCH_FILTER"); fi
  if ! "$dir/bench/$program" "${args[@]}" >"$results/$program.log" 2>&1; then
    failed+=("$program")
    echo "   failed, see $results/$program.log" >&2
  fi
done

echo
python3 scripts/bench_table.py bench/peers.txt "$results"
if [ ${#failed[@]} -gt 0 ]; then
  echo "Programs that failed: ${failed[*]}" >&2
  exit 1
fi
