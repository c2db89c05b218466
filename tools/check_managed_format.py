#!/usr/bin/env python3
"""Checks that managed class descriptions (.managed) keep the line length of the C++ sources.

    check_managed_format.py <description>...        names each line over the length and fails
    check_managed_format.py --fix <description>...  wraps those lines in place

A long line is wrapped as the generator reads it: an inline body goes over several lines, one
statement a line (a block inside it likewise); a list of parameters or arguments breaks after a
comma, its next line aligned after the bracket (or after the bracket itself, four columns in,
where no comma fits); a long text becomes adjacent literals; attributes go on a line of their
own; a cpp: line becomes several cpp: lines; a comment line becomes several. What cannot be
wrapped so (a long name) is left to the writer and still reported.
"""
import argparse
import pathlib
import sys

import line_wrap
from line_wrap import LIMIT, expand, scan, wrap


def wrapped(line):
    """A description line as lines within the length, as far as it can be wrapped."""
    if len(line) <= LIMIT:
        return [line]
    text = line.lstrip()
    indent = line[: len(line) - len(text)]
    if text.startswith("//"):
        return line_wrap.wrap_comment(line)
    for prefix in ("cpp-global: ", "cpp: "):
        if text.startswith(prefix):
            code = text[len(prefix):]
            inner = code[: len(code) - len(code.lstrip())]
            if code.lstrip().startswith("//"):
                return [indent + prefix + part for part in line_wrap.wrap_comment(code, LIMIT - len(indent + prefix))]
            return expand(indent + prefix, code.strip(), inner)
    if text.startswith("["):
        # Attributes on lines of their own belong to the next line: one group a line.
        depths, _ = scan(text)
        end = next((i for i, ch in enumerate(text) if ch == "]" and depths[i] == 0), None)
        if end is not None and text[end + 1:].strip():
            return wrap(indent, text[: end + 1], False) + wrapped(indent + text[end + 1:].strip())
    if text.startswith("property "):
        return wrap(indent, text, False)
    return expand(indent, text, member=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--fix", action="store_true", help="wrap the long lines in place")
    parser.add_argument("files", nargs="*", type=pathlib.Path)
    args = parser.parse_args()
    long_lines = 0
    for path in args.files:
        lines = path.read_text().splitlines()
        if args.fix:
            out = [part for line in lines for part in wrapped(line)]
            if out != lines:
                path.write_text("\n".join(out) + "\n")
            lines = out
        for number, line in enumerate(lines, 1):
            if len(line) > LIMIT:
                print(f"{path}:{number}: {len(line)} characters, over the line length of {LIMIT}", file=sys.stderr)
                long_lines += 1
    return 1 if long_lines else 0


if __name__ == "__main__":
    sys.exit(main())
