#!/usr/bin/env python3
"""Writes the seeds of the input field's fuzz corpus (input_field_corpus) beside this file: a
kind byte (0-6), a limit byte (value % 24 - 4), a selection byte (anchor and caret nibbles, each
minus 2), then UTF-16 little-endian code units; units below 4 are deletions when typed."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

SEEDS = [
    (1, 0, 0x22, "-12"), (1, 0, 0x22, "1-2"), (2, 0, 0x22, "1.2.3"), (4, 0, 0x22, "Ab_C9"),
    (5, 0, 0x22, "john  o'neil"), (6, 0, 0x22, "a/b:c|d"), (0, 7, 0x22, "abcdef"),
    (3, 10, 0x42, "ab\x01cd\x02\x02ef"), (0, 0, 0xF0, "x\x08y\x08\x08z"), (5, 12, 0x0F, " 'a''b  c"),
    (0, 4, 0x55, "\ud83d\ude00\ud83d\x01\ude00"), (2, 0, 0x33, "\x00\x1b\r\n\t.-5"),
    (6, 20, 0x11, "\uf700\uf701\uf702\uf703 file.txt"), (4, 23, 0xFF, ""),
]


def main():
    folder = os.path.join(HERE, "input_field_corpus")
    os.makedirs(folder, exist_ok=True)
    for i, (kind, limit, selection, text) in enumerate(SEEDS):
        units = text.encode("utf-16-le", "surrogatepass")
        with open(os.path.join(folder, f"seed_{i:02d}"), "wb") as out:
            out.write(bytes([kind, limit, selection]) + units)


if __name__ == "__main__":
    main()
