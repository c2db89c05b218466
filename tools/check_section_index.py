#!/usr/bin/env python3
"""Checks that every long source opens with an index of its sections.

    check_section_index.py <source>...   names each source over the length without one and fails
    check_section_index.py < names       the same for NUL-separated names (git ls-files -z)

A source of more than 500 lines opens with an index of its sections: a "Sections:" paragraph in
its opening comment (after a shebang, a coding line or #pragma once), which is the docstring of a
Python module that has one. The index is written by a person, so nothing here rewrites a file.
"""
import pathlib
import sys

MAX_LINES = 500
PYTHON = (".py",)
HASH_COMMENTS = (".py", ".sh")


def opening_comment(path, lines):
    """The lines of the file's opening comment (its module docstring for a Python file)."""
    hash_comments = path.suffix in HASH_COMMENTS
    marker = "#" if hash_comments else "//"
    start = 0
    while start < len(lines):
        text = lines[start].strip()
        skipped = not text or text == "#pragma once"
        skipped = skipped or (start == 0 and text.startswith("#!"))
        skipped = skipped or (hash_comments and start < 2 and text.startswith("#") and "coding" in text)
        if not skipped:
            break
        start += 1
    if start == len(lines):
        return []
    first = lines[start].strip()
    if path.suffix in PYTHON:
        for quote in ('"""', "'''"):
            for prefix in ("", "r", "R"):
                if first.startswith(prefix + quote):
                    rest = first[len(prefix + quote):]
                    if quote in rest:
                        return [first]
                    end = next((i for i in range(start + 1, len(lines)) if quote in lines[i]), len(lines) - 1)
                    return lines[start:end + 1]
    if not hash_comments and first.startswith("/*"):
        end = next((i for i in range(start, len(lines)) if "*/" in lines[i]), len(lines) - 1)
        return lines[start:end + 1]
    end = start
    while end < len(lines) and lines[end].strip().startswith(marker):
        end += 1
    return lines[start:end]


def main():
    names = sys.argv[1:] or [name for name in sys.stdin.read().split("\0") if name]
    missing = 0
    for name in names:
        path = pathlib.Path(name)
        if not path.is_file():  # listed by git but deleted in the worktree
            continue
        lines = path.read_text(errors="replace").splitlines()
        if len(lines) <= MAX_LINES:
            continue
        if not any("Sections:" in line for line in opening_comment(path, lines)):
            print(f"{path}: {len(lines)} lines and no index of its sections in its opening comment", file=sys.stderr)
            missing += 1
    if missing:
        sources = "source" if missing == 1 else "sources"
        print(f"check_section_index.py: {missing} {sources} of more than {MAX_LINES} lines without a section index "
              "(\"Sections: ...;\" in the opening comment, docs/CONVENTIONS.md); a person writes it", file=sys.stderr)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
