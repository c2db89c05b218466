#!/usr/bin/env python3
"""Writes the seed inputs of the GUI fuzz corpora: dispatches (probe configurations, then frames
of queued events; IMGUIFuzzEntries.h, FuzzDispatch) and style layouts (a style, a matrix, a clip
rect, a rectangle and a UTF-16 text; FuzzStyleLayout), hand-made cases first, then cases from a
fixed random sequence, so that the seeds are the same on every run.

    python3 make_seeds.py   # rewrites dispatch_corpus/seed-* and stylelayout_corpus/seed-*
"""
import os
import random
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def coordinate(value):
    """A small whole coordinate (kind byte 1: value x 1), or a raw float when not whole or large."""
    if float(value).is_integer() and -128 <= value <= 127:
        return bytes([1, value & 0xFF])
    return bytes([0]) + struct.pack("<f", value)


def rect(x, y, w, h):
    return coordinate(x) + coordinate(y) + coordinate(w) + coordinate(h)


def probe(depth, uses, flags, windows=()):
    out = bytes([depth & 0xFF, (uses + 1) & 0xFF, flags | (len(windows) << 6)])
    for wid, r, down in windows:
        out += bytes([wid]) + rect(*r) + bytes([1 if down else 0])
    return out


def event(display, kind, character=0, keycode=0, modifiers=0, x=0, y=0, dx=0, dy=0, clicks=1, button=0):
    return (bytes([display, kind, character, keycode, button, modifiers]) + coordinate(x) + coordinate(y) +
            coordinate(dx) + coordinate(dy) + bytes([clicks]))


def frame(*events):
    return bytes([(len(events) - 1) % 8]) + b"".join(events)


def dispatch_seeds():
    seeds = []
    # Two probes at depths 5 and -3, a press and a release, a repaint.
    seeds.append(bytes([2, 0]) + probe(5, -1, 0) + probe(-3, 0, 0) +
                 frame(event(0, 0, x=10, y=10), event(0, 1, x=200, y=10)))
    # Tab and Shift+Tab over focusable controls.
    seeds.append(bytes([1, 0]) + probe(1, -1, 3) + frame(event(0, 4, character=1), event(0, 4, character=2, modifiers=1)))
    # A window that uses mouse downs, and a modal one.
    seeds.append(bytes([1, 0]) + probe(0, -1, 0, [(1, (100, 50, 100, 100), True)]) +
                 frame(event(0, 0, x=110, y=60), event(0, 0, x=310, y=60)))
    seeds.append(bytes([1, 1]) + probe(2, -1, 16, [(2, (0, 0, 50, 50), False), (3, (10, 10, 20, 20), True)]) +
                 frame(event(0, 0, x=15, y=15), event(0, 3, x=16, y=16, dx=1, dy=1)))
    # A probe that throws, its exception swallowed and not.
    seeds.append(bytes([1, 1]) + probe(0, -1, 12) + frame(event(0, 0)))
    seeds.append(bytes([1, 0]) + probe(0, -1, 12 | 32, [(1, (0, 0, 10, 10), False)]) + frame(event(0, 7)))
    # Other displays, an invalid display, scroll wheel and used events.
    seeds.append(bytes([2, 0]) + probe(1, 6, 0) + probe(1, 12, 1) +
                 frame(event(3, 6, dx=0, dy=3), event(8, 0), event(1, 12), event(0, 11)))
    # Non-finite mouse positions.
    seeds.append(bytes([1, 0]) + probe(1, -1, 0, [(0, (1, 1, 1, 1), False)]) +
                 bytes([1]) + bytes([0, 0, 0, 0, 0, 0]) + bytes([0]) + struct.pack("<f", float("nan")) +
                 bytes([0]) + struct.pack("<f", float("inf")) + coordinate(0) + coordinate(0) + bytes([1]))
    rng = random.Random(62)
    while len(seeds) < 32:
        data = bytearray([rng.randrange(4), rng.randrange(2)])
        for _ in range(data[0]):
            windows = [(rng.randrange(4), (rng.randrange(-20, 120), rng.randrange(-20, 120), rng.randrange(0, 120),
                                           rng.randrange(0, 120)), rng.random() < 0.5) for _ in range(rng.randrange(3))]
            data += probe(rng.randrange(-8, 8), rng.randrange(-1, 15), rng.randrange(64), windows)
        for _ in range(rng.randrange(1, 5)):
            events = [event(rng.randrange(3), rng.randrange(16), rng.randrange(4), rng.randrange(256), rng.randrange(16),
                            rng.randrange(-50, 127), rng.randrange(-50, 127), rng.randrange(-5, 5), rng.randrange(-5, 5),
                            rng.randrange(3), rng.randrange(3)) for _ in range(rng.randrange(1, 9))]
            data += frame(*events)
        seeds.append(bytes(data))
    return seeds


def style(backgrounds, offsets, flags, alignment=0, image_position=0, clipping=0, font_size=0, font_style=0,
          fixed=(0, 0), content_offset=(0, 0), clip_offset=(0, 0)):
    out = bytes(b & 0xFF for b in backgrounds)
    for o in offsets:
        out += bytes(v & 0xFF for v in o)
    out += bytes([flags, alignment & 0xFF, image_position & 0xFF, clipping & 0xFF, font_size & 0xFF,
                  font_style & 0xFF])
    if flags & 16:
        out += coordinate(fixed[0])
    if flags & 32:
        out += coordinate(fixed[1])
    return out + coordinate(content_offset[0]) + coordinate(content_offset[1]) + coordinate(clip_offset[0]) + \
        coordinate(clip_offset[1])


def layout(style_bytes, matrix, clip, scroll, r, index, point, width, image, text):
    out = style_bytes
    if matrix is not None:
        for value in matrix:
            out += bytes([1]) + coordinate(value)
    out += rect(*clip) + coordinate(scroll[0]) + coordinate(scroll[1]) + rect(*r) + bytes([index & 0xFF])
    out += coordinate(point[0]) + coordinate(point[1]) + coordinate(width) + bytes([image & 0xFF])
    return out + text.encode("utf-16-le")


def style_seeds():
    seeds = []
    plain = style([1] * 8, [(2, 2, 2, 2), (0, 0, 0, 0), (4, 4, 3, 3), (1, 1, 1, 1)], 0)
    seeds.append(layout(plain, None, (0, 0, 127, 127), (0, 0), (10, 20, 100, 50), 3, (15, 25), 60, 5, "Fire"))
    # Word wrap, an image beside text, clipped content.
    wrapped = style([1, 2, 3, 0, 0, 0, 0, 0], [(1, 1, 1, 1)] * 4, 1 | 8, alignment=4, clipping=1)
    seeds.append(layout(wrapped, None, (10, 20, 100, 50), (0, 0), (0, 0, 64, 32), 5, (20, 10), 30, 64,
                        "a wrapped text of words"))
    seeds.append(layout(style([0] * 8, [(0, 0, 0, 0)] * 4, 0, image_position=2), None, (0, 0, 120, 32), (0, 0),
                        (0, 0, 120, 32), 0, (0, 0), 0, 64, ""))
    # Fixed sizes, content and clip offsets, a scaled matrix, a negative scroll.
    fixed = style([7] * 8, [(-3, 5, -2, 4)] * 4, 16 | 32 | 64 | 1, alignment=8, clipping=1, fixed=(40, 12),
                  content_offset=(3, -2), clip_offset=(-1, 2))
    scale = [2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 10, 20, 0, 1]
    seeds.append(layout(fixed, scale, (5, 5, 50, 50), (-4, -6), (1, 1, 30, 30), 40, (8, 8), 12, 0, "x\ty\nz"))
    # A singular matrix, out-of-range enumerations, an empty clip rect.
    odd = style([-1] * 8, [(127, -128, 127, -128)] * 4, 64 | 128, alignment=99, image_position=-7, clipping=3,
                font_size=-5, font_style=77)
    seeds.append(layout(odd, [0] * 16, (0, 0, 0, 0), (0, 0), (-10, -10, -5, -5), -9, (-1, -1), -20, -3, "\u4e2d\u6587"))
    # Non-finite rectangles and widths.
    nan = float("nan")
    seeds.append(layout(plain, None, (0, 0, nan, 10), (nan, 0), (nan, 0, float("inf"), 10), 1, (nan, nan), nan, 1,
                        "nan"))
    seeds.append(layout(wrapped, None, (0, 0, 127, 127), (0, 0), (0, 0, float("inf"), float("-inf")), 2, (0, 0),
                        float("inf"), 2, "inf width"))
    rng = random.Random(622)
    while len(seeds) < 32:
        flags = rng.randrange(256)
        s = style([rng.randrange(-3, 40) for _ in range(8)],
                  [tuple(rng.randrange(-8, 16) for _ in range(4)) for _ in range(4)], flags,
                  rng.randrange(-2, 11), rng.randrange(-1, 5), rng.randrange(3), rng.randrange(40), rng.randrange(5),
                  (rng.randrange(0, 100), rng.randrange(0, 60)), (rng.randrange(-5, 5), rng.randrange(-5, 5)),
                  (rng.randrange(-5, 5), rng.randrange(-5, 5)))
        matrix = None
        if flags & 64:
            matrix = [rng.choice([0, 1, 2, -1]) if i in (0, 5, 10, 15) else rng.randrange(-3, 3) for i in range(16)]
        text = "".join(rng.choice("ab \t\n<b>x</b>\u4e2d") for _ in range(rng.randrange(0, 40)))
        seeds.append(layout(s, matrix, (rng.randrange(-20, 100), rng.randrange(-20, 100), rng.randrange(0, 120),
                                        rng.randrange(0, 120)), (rng.randrange(-10, 10), rng.randrange(-10, 10)),
                            (rng.randrange(-20, 100), rng.randrange(-20, 100), rng.randrange(-10, 120),
                             rng.randrange(-10, 120)), rng.randrange(-5, 60),
                            (rng.randrange(-20, 120), rng.randrange(-20, 120)), rng.randrange(-10, 120),
                            rng.randrange(-2, 70), text))
    return seeds


def write(folder, seeds):
    path = os.path.join(HERE, folder)
    os.makedirs(path, exist_ok=True)
    for name in os.listdir(path):
        if name.startswith("seed-"):
            os.remove(os.path.join(path, name))
    for i, seed in enumerate(seeds):
        with open(os.path.join(path, "seed-%02d" % i), "wb") as f:
            f.write(seed)


if __name__ == "__main__":
    write("dispatch_corpus", dispatch_seeds())
    write("stylelayout_corpus", style_seeds())
