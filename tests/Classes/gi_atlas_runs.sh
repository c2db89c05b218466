#!/bin/sh
# The real-time GI scene run headless on devices of 1, 2 and 4 processors (each one a GI
# worker): prints each run's dump line, "same" when the three atlas dumps are equal, the first
# dump's header line and its count of non-zero texel bytes.
# usage: gi_atlas_runs.sh <player> <data folder> <work folder>
player=$1
data=$2
work=$3
rm -rf "$work" && mkdir -p "$work" || exit 1
for n in 1 2 4; do
  printf '{"processorCount": %s}\n' "$n" > "$work/cores$n.json"
  "$player" --headless --frame-pace 0 --frames 6 --data "$data" --device-profile "$work/cores$n.json" \
    --gi-dump "$work/atlas$n.bin" > "$work/log$n.txt" 2>&1 || echo "run $n failed"
  grep -e 'GI atlas' "$work/log$n.txt"
done
cmp -s "$work/atlas1.bin" "$work/atlas2.bin" && cmp -s "$work/atlas1.bin" "$work/atlas4.bin" && echo same
head -n 1 "$work/atlas1.bin"
tail -n +2 "$work/atlas1.bin" | tr -d '\000' | wc -c
