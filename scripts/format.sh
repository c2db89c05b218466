#!/usr/bin/env bash
# Checks that the project's sources are laid out as the project writes them: every C++ source and
# header (.cpp, .h, .inl; the C sources, .c) as .clang-format formats it with clang-format 14, every managed class
# description (.managed) within the same line length (tools/check_managed_format.py), and the content
# sheet's prefabs one object a line or block (tools/GameContent/sheet_layout.py); and that every
# source of more than 500 lines, Python and shell too, opens with an index of its sections
# (tools/check_section_index.py).
#   format.sh          lists what differs and fails
#   format.sh --fix    rewrites those files in place (a missing section index is still listed and
#                      fails: a person writes it)
# The .inc tables are left as they are: one entry a line, most of them written by generators.
set -euo pipefail
cd "$(dirname "$0")/.."

fix=0
case "${1:-}" in
  "") ;;
  --fix) fix=1 ;;
  *) echo "usage: scripts/format.sh [--fix]" >&2; exit 2 ;;
esac

# Other versions lay out some constructs differently; the check needs the one it was written for.
clang_format=${CLANG_FORMAT:-clang-format-14}
if ! "$clang_format" --version 2>/dev/null | grep -q "version 14\."; then
  echo "format.sh: $clang_format (clang-format 14) is missing: run scripts/install-deps.sh" >&2
  exit 2
fi

# Tracked files and new ones not yet added (the build folders are ignored).
list() { git ls-files -z --cached --others --exclude-standard -- "$@"; }
sources() { list '*.cpp' '*.h' '*.inl' '*.c'; }
jobs=$(nproc)
# The sheet files laid out by sheet_layout.py; the others are laid out by hand, a row a line.
laid_out_sheet="Game/Content/prefabs.json"
# Long sources without an index of their sections, one line each.
section_indexes() { list '*.cpp' '*.h' '*.inl' '*.c' '*.managed' '*.py' '*.sh' | python3 tools/check_section_index.py; }

if [ "$fix" = 1 ]; then
  # Twice: clang-format 14 lays out a few declarations differently on its own output.
  for pass in 1 2; do
    sources | xargs -0 -r -P "$jobs" -n 50 "$clang_format" -i --style=file
  done
  list '*.managed' | xargs -0 -r python3 tools/check_managed_format.py --fix
  python3 tools/GameContent/sheet_layout.py --fix $laid_out_sheet
  section_indexes
  exit 0
fi

status=0
# clang-format names each line it would change; each batch lists its files once, in one write,
# so that the batches running side by side do not interleave their lines.
# A file clang-format cannot read (or a .clang-format it refuses) fails the check with its error.
names() {
  local out
  if ! out=$("$clang_format" --dry-run --style=file "$@" 2>&1 >/dev/null); then
    printf '%s\n' "$out" | grep -i "error" | sort -u | head -3 >&2
    return 1
  fi
  printf '%s\n' "$out" | sed -n 's/^\(.*\):[0-9]*:[0-9]*: [a-z]*: code should be clang-formatted.*/\1/p' | sort -u
}
export -f names
export clang_format
if ! unformatted=$(sources | xargs -0 -r -P "$jobs" -n 50 bash -c 'names "$@"' _ | sort -u); then
  echo "format.sh: clang-format failed (above)" >&2
  exit 2
fi
if [ -n "$unformatted" ]; then
  echo "$unformatted" | sed 's/^/not formatted: /' >&2
  echo "format.sh: $(echo "$unformatted" | wc -l) C++ files differ from .clang-format" >&2
  status=1
fi
list '*.managed' | xargs -0 -r python3 tools/check_managed_format.py || status=1
python3 tools/GameContent/sheet_layout.py $laid_out_sheet || status=1
if [ "$status" != 0 ]; then echo "format.sh: scripts/format.sh --fix rewrites them" >&2; fi
section_indexes || status=1
exit "$status"
