#!/usr/bin/env bash
# Compiler launcher for measure-build.sh: runs the command and appends its CPU times and output
# (relative to the build folder) to $VELTO_UNIT_TIMES.
out=unknown
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  if [[ ${args[i]} == -o ]]; then out=${args[i + 1]}; fi
done
exec /usr/bin/time -a -o "${VELTO_UNIT_TIMES:-/dev/null}" -f "%U %S %e $out" "$@"
