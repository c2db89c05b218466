#!/usr/bin/env python3
"""Writes the player's start-up data folder: "globalgamemanagers", "globalgamemanagers.assets",
"level0" and "sharedassets0.assets" as serialized files (format version 17, little-endian)
with a valid header and metadata. The files carry no objects yet; the player's stand-in loader
checks their headers and makes its managers with their defaults.

Usage: make_player_data.py OUTPUT_FOLDER [--corrupt NAME]
"""
import os
import struct
import sys

FORMAT_VERSION = 17
ENGINE_VERSION = b"1.0.0f1"
TARGET_PLATFORM = 9  # the player's build target
FILES = ["globalgamemanagers", "globalgamemanagers.assets", "level0", "sharedassets0.assets"]


def metadata() -> bytes:
    out = bytearray()
    out += ENGINE_VERSION + b"\0"
    out += struct.pack("<i", TARGET_PLATFORM)
    out += struct.pack("<B", 0)  # no type trees
    out += struct.pack("<i", 0)  # types
    out += struct.pack("<i", 0)  # objects
    out += struct.pack("<i", 0)  # script types
    out += struct.pack("<i", 0)  # externals
    out += b"\0"  # the closing text
    return bytes(out)


def serialized_file() -> bytes:
    meta = metadata()
    data_offset = (20 + len(meta) + 15) // 16 * 16
    header = struct.pack(">IIII", len(meta), data_offset, FORMAT_VERSION, data_offset) + b"\0\0\0\0"
    body = header + meta
    return body + b"\0" * (data_offset - len(body))


def main() -> int:
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    folder = sys.argv[1]
    corrupt = sys.argv[3] if len(sys.argv) > 3 and sys.argv[2] == "--corrupt" else None
    os.makedirs(folder, exist_ok=True)
    for name in FILES:
        content = serialized_file()
        if name == corrupt:
            content = content[:12]  # cut inside the header
        path = os.path.join(folder, name)
        with open(path + ".tmp", "wb") as f:
            f.write(content)
        os.replace(path + ".tmp", path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
