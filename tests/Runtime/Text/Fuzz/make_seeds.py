#!/usr/bin/env python3
"""Writes the seed inputs of the text fuzz corpora (and the tests' one-glyph font file): stored Font data (the binary layout of the
font's write transfer) around a minimal TrueType face of one square glyph for 'A', truncated and
damaged copies of it; and markup texts as UTF-16 (little-endian) code units.

    python3 make_seeds.py   # rewrites font_corpus/seed-*, richtext_corpus/seed-*, layout_corpus/seed-*, guitext_corpus/seed-* and ../Fonts/VeltoTest.ttf
"""
import hashlib
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def minimal_truetype(family="Velto Test"):
    glyph = struct.pack(">hhhhh", 1, 100, 0, 600, 700) + struct.pack(">H", 3) + struct.pack(">H", 0)
    glyph += bytes([1, 1, 1, 1])  # on-curve points, two-byte coordinates
    glyph += struct.pack(">hhhh", 100, 500, 0, -500)  # x deltas
    glyph += struct.pack(">hhhh", 0, 0, 700, 0)  # y deltas
    glyf = glyph
    loca = struct.pack(">HHH", 0, 0, len(glyph) // 2)
    head = struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0, 1000, 0, 0,
                       0, 0, 600, 700, 0, 8, 2, 0, 0)
    hhea = struct.pack(">Ihhh Hhhh hhh hhhh hH".replace(" ", ""), 0x00010000, 800, -200, 0, 650, 0, 0, 600,
                       1, 0, 0, 0, 0, 0, 0, 0, 2)
    maxp = struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, 2, 4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0)
    hmtx = struct.pack(">HhHh", 500, 0, 650, 100)
    segments = [(0x41, 0x41, 1 - 0x41), (0xFFFF, 0xFFFF, 1)]
    n = len(segments)
    sub = struct.pack(">HHHHHHH", 4, 16 + 8 * n, 0, 2 * n, 4, 1, 0)
    sub += b"".join(struct.pack(">H", s[1]) for s in segments) + struct.pack(">H", 0)
    sub += b"".join(struct.pack(">H", s[0]) for s in segments)
    sub += b"".join(struct.pack(">h", s[2]) for s in segments)
    sub += b"".join(struct.pack(">H", 0) for s in segments)
    cmap = struct.pack(">HHHHI", 0, 1, 3, 1, 12) + sub
    strings = [(1, family), (2, "Regular")]
    records, pool = b"", b""
    for name_id, text in strings:
        encoded = text.encode("utf-16-be")
        records += struct.pack(">HHHHHH", 3, 1, 0x409, name_id, len(encoded), len(pool))
        pool += encoded
    name = struct.pack(">HHH", 0, len(strings), 6 + len(records)) + records + pool
    tables = {b"cmap": cmap, b"glyf": glyf, b"head": head, b"hhea": hhea, b"hmtx": hmtx, b"loca": loca,
              b"maxp": maxp, b"name": name}
    count = len(tables)
    out = struct.pack(">IHHHH", 0x00010000, count, 128, 3, count * 16 - 128)
    offset = 12 + 16 * count
    body = b""
    for tag in sorted(tables):
        data = tables[tag]
        out += struct.pack(">4sIII", tag, checksum(data), offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    return out + body


def align(data):
    return data + b"\0" * (-len(data) % 4)


def text(value):
    encoded = value.encode("utf-8")
    return align(struct.pack("<i", len(encoded)) + encoded)


def stored_font(font_data, names=("Velto Test",), convert_case=-2, size=16.0, rects=0, kerning=0, mode=0):
    out = text("Fuzz Font")
    out += struct.pack("<iffiii", 0, 1.0, 0.1, 1, 0, convert_case)
    out += struct.pack("<iq", 0, 0)  # m_DefaultMaterial
    out += struct.pack("<i", rects)
    for i in range(rects):
        out += align(struct.pack("<I4f4ff?", 65 + i, 0, 0, 0.1, 0.1, 0, 1, 1, -1, 1.0, False))
    out += struct.pack("<iq", 0, 0)  # m_Texture
    out += struct.pack("<i", kerning)
    for i in range(kerning):
        out += struct.pack("<HHf", 65 + i, 66, -0.5)
    out += struct.pack("<f", 0.1)
    out += align(struct.pack("<i", len(font_data)) + font_data)
    out += struct.pack("<ffI", size, 0.0, 0)
    out += struct.pack("<i", len(names)) + b"".join(text(n) for n in names)
    out += struct.pack("<i", 0)  # m_FallbackFonts
    out += struct.pack("<i", mode)
    return out


def write(folder, seeds):
    path = os.path.join(HERE, folder)
    os.makedirs(path, exist_ok=True)
    for old in os.listdir(path):
        if old.startswith("seed-"):
            os.remove(os.path.join(path, old))
    for data in seeds:
        with open(os.path.join(path, "seed-" + hashlib.sha1(data).hexdigest()[:16]), "wb") as f:
            f.write(data)


def main():
    face = minimal_truetype()
    # The same face as a font file of its own, for the tests' private font folder.
    os.makedirs(os.path.join(HERE, "..", "Fonts"), exist_ok=True)
    with open(os.path.join(HERE, "..", "Fonts", "VeltoTest.ttf"), "wb") as f:
        f.write(face)
    damaged = bytearray(face)
    damaged[12 + 4:12 + 8] = b"\xff\xff\xff\xff"  # a table checksum
    damaged[-40:-30] = b"\xee" * 10
    fonts = [
        stored_font(face),
        stored_font(face, mode=2, size=64.0),
        stored_font(face, names=(), size=8.0),
        stored_font(face[: len(face) // 2]),
        stored_font(bytes(damaged)),
        stored_font(minimal_truetype(family="")),
        stored_font(b"", names=("No Such Family", "Velto Test Bold Italic")),
        stored_font(face, convert_case=0, rects=3, kerning=2),
        stored_font(face, convert_case=1, rects=1, size=-5.0),
        stored_font(face, size=1e30, mode=9),
        stored_font(face)[:60],
    ]
    write("font_corpus", fonts)
    markup = [
        "<b>bold</b>", "<i><b>x</b></i>", "<color=#ff000080>red</color>", "<color=\"blue\">q</color>",
        "<size=30>big</size>", "<material=3>m</material>", "<quad material=1 size=20 x=0.1 y=0.2 width=0.5 height=0.5>",
        "<b>open", "close</b>", "<x><y=1><width>", "<COLOR=RED>a</color>", "<b=1>z</b>", "<<<>>>", "<quad",
        "<color=''>e</color>", "<size=-99999999999>", "<material=8>n</material>", "中文<b>粗</b>",
    ]
    write("richtext_corpus", [m.encode("utf-16-le") for m in markup])
    # Layouts: a 12-byte header (TextFuzzEntries.h, LayoutHeader) and UTF-16 text.
    def layout(text, size=16, flags=0, alignment=0, tab=4, width=0, height=0xFFFF, spacing=32, scale=0, snap=0):
        return struct.pack("<BBbbHHBBBB", size, flags, alignment, tab, width, height, spacing, scale, snap, 0) + \
            text.encode("utf-16-le")
    layouts = [
        layout("a b"), layout("a b", flags=16, width=20), layout(""), layout("\t\tx", tab=0),
        layout("word wrap across several lines of text", width=60, alignment=1, flags=2),
        layout("right\naligned\n", alignment=2, flags=8), layout("a\nb\nc", height=30, flags=16),
        layout("a\nb\nc", height=30, flags=4 | 16), layout("<b>bold</b> <size=40>big</size> <color=red>r</color>", flags=1),
        layout("<quad material=2 size=30 x=0 y=0 width=1 height=1>x", flags=1 | 16, width=25),
        layout("Play label 中文标签", width=80, flags=2, snap=32), layout("AVAVab ab\tab", flags=16 | 2, tab=3),
        layout("xxxxxxxxxxxxxxxx", flags=32, width=30), layout("italic bold", flags=64 | 128, scale=128),
        layout("line spacing", spacing=80, alignment=-3, tab=-2, width=7),
    ]
    write("layout_corpus", layouts)
    # Stored GUITexts: the component's and behaviour's fields, then the element's (version 3).
    def guitext(text, anchor=0, alignment=0, offset=(0.0, 0.0), spacing=1.0, tab=4.0, size=0, style=0,
                color=0xFFFFFFFF, pixel=1, rich=1):
        out = struct.pack("<iqB", 0, 0, 1) + b"\0" * 3
        raw = text.encode("utf-8")
        out += struct.pack("<i", len(raw)) + align(raw)
        out += struct.pack("<hhffff", anchor, alignment, offset[0], offset[1], spacing, tab)
        out += struct.pack("<iqiq", 0, 0, 0, 0)
        out += struct.pack("<iiIBB", size, style, color, pixel, rich)
        return out
    guitexts = [
        guitext("a b"), guitext(""), guitext("Score: 100", anchor=8, alignment=2, offset=(2.5, -3.0)),
        guitext("<b>bold</b>\n<color=red>red</color>", anchor=4, alignment=3), guitext("tab\tstop", tab=0.0),
        guitext("中文标签", size=20, style=3, pixel=0), guitext("x" * 300, spacing=-2.0),
        guitext("a b")[:30], guitext("line one\nline two", anchor=6, alignment=1, pixel=0, offset=(-1e30, 1e30)),
        guitext("<quad material=9 x=0 y=0 width=0 height=0>", anchor=99, alignment=-7),
        guitext("\xff\xfe broken utf-8 \U0001F600", size=600, tab=1e9),
    ]
    write("guitext_corpus", guitexts)


if __name__ == "__main__":
    main()
