#!/usr/bin/env python3
"""Lays out the content sheet's JSON files so that a person can read them and review a change.

A value that fits in one line of at most WIDTH characters (counting its indent) is written on
one line; a longer object or array opens a block with one member per line, each laid out by the
same rule. So a small prefab object stays one line, and a screen's root with its many widget
references becomes a block with one component's fields per line.

    sheet_layout.py FILE...          lists the files that differ from their layout, exits 1 if any
    sheet_layout.py --fix FILE...    rewrites them laid out
"""

import json
import sys

WIDTH = 160
INDENT = 2


def compact(value):
    return json.dumps(value, ensure_ascii=False, separators=(", ", ": "))


def lay_out(value, indent=0, column=None):
    """The text of value in a block indented by indent, its first character at column (the text
    before it on its line is not part of the result)."""
    one_line = compact(value)
    column = indent if column is None else column
    if column + len(one_line) <= WIDTH or not isinstance(value, (dict, list)) or not value:
        return one_line
    inner = " " * (indent + INDENT)
    if isinstance(value, dict):
        members = []
        for key, item in value.items():
            head = inner + compact(key) + ": "
            members.append(head + lay_out(item, indent + INDENT, len(head)))
        return "{\n" + ",\n".join(members) + "\n" + " " * indent + "}"
    members = [inner + lay_out(item, indent + INDENT) for item in value]
    return "[\n" + ",\n".join(members) + "\n" + " " * indent + "]"


def laid_out_text(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    return text, lay_out(json.loads(text)) + "\n"


def main(argv):
    fix = bool(argv) and argv[0] == "--fix"
    paths = argv[1:] if fix else argv
    if not paths:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    differ = []
    for path in paths:
        try:
            text, wanted = laid_out_text(path)
        except (OSError, ValueError) as error:
            print(f"sheet_layout.py: {path}: {error}", file=sys.stderr)
            return 2
        if text == wanted:
            continue
        if fix:
            with open(path, "w", encoding="utf-8") as f:
                f.write(wanted)
        else:
            differ.append(path)
    for path in differ:
        print(f"not laid out: {path}", file=sys.stderr)
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
