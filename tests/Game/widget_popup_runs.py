#!/usr/bin/python3
"""The popup showcase (Showcase/widget-popups) run headless at 960 x 640, one design pixel a
screen pixel, from an --input file: a tap opens the popup list below its button and a tap on its
second item chooses it; a finger held on the hint shows the tooltip window beside it; a tap on
the colour field moves the picker's marker there. Three captures (the open list with its
highlight, the tooltip, the picker with its marker) hold the key pixels worked out below from the
scene's numbers (tools/PlayerData/Scripts/WidgetPopups.cpp and the widget atlas's flat colours),
then match their goldens within 1 per channel (VELTO_WRITE_GOLDENS=1 writes them).

    widget_popup_runs.py <scratch> <player> <data folder>
"""
import math
import os
import sys

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from player_runs import Failure, matches_golden_exactly, run_player  # noqa: E402

WIDTH, HEIGHT = 960, 640
CLEAR = (20, 24, 36)
# The atlas's sprites as the scene uses them, untinted.
BUTTON, LIST, HIGHLIGHT, HINT, TIP = (60, 160, 240), (90, 90, 110), (120, 200, 120), (255, 150, 40), (240, 220, 120)
ITEM_TEXT, TIP_TEXT, MARKER = (250, 250, 250), (30, 30, 30), (0, 0, 0)
# The popup's 160 x 24 button at (-300, 200); its list hangs from the button's bottom edge
# (y 188) from its left edge (x -380): padding (4, 4), 16-high lines, so the labels' tops are at
# 184, 164, 144 and the list is 160 x 64 (the width is the button's). Every glyph of the block
# font is an 8 x 12 block from its line's top, 10 apart.
LIST_LEFT, LIST_TOP = -380, 188
# The hint: 100 x 40 at (250, 200). The finger holds it at design (230, 205); the tooltip window
# puts its top left there, its text 8 in and down from it.
HOLD = (230, 205)
# The colour field: 256 x 128 centred at (0, -150); the tap is on its centre.
FIELD = (0, -150, 256, 128)
FRAMES = {"open": 8, "tooltip": 56, "picker": 70}


def screen(x, y):
    """The screen pixel (from the top left) of design point (x, y) (right and up from the centre)."""
    return int(math.floor(WIDTH / 2 + x)), int(math.floor(HEIGHT / 2 - y))


def glyph(left, top, i):
    """The middle of glyph i of a label whose line's top left is (left, top)."""
    return left + 10 * i + 4, top - 6


def open_points():
    left = LIST_LEFT + 4
    rows = [LIST_TOP - 4 - 20 * i for i in range(3)]
    return [
        ((-300, 205), BUTTON, "the popup's button", 1),
        (glyph(left, rows[0], 0), ITEM_TEXT, "the first glyph of One over the highlight", 1),
        ((-240, rows[0] - 8), HIGHLIGHT, "the highlight right of One", 1),
        ((LIST_LEFT + 2, rows[0] - 8), LIST, "the list left of the highlight", 1),
        ((-240, rows[1] - 8), LIST, "the second line right of Two", 1),
        (glyph(left, rows[2], 4), ITEM_TEXT, "the fifth glyph of Three", 1),
        ((left + 10 * 5 + 4, rows[2] - 6), LIST, "after Three", 1),
        ((-240, LIST_TOP - 62), LIST, "the list's bottom row", 1),
        ((-300, LIST_TOP - 66), CLEAR, "below the list", 1),
        ((250, 215), HINT, "the hint", 1),
    ]


def tooltip_points():
    x, y = HOLD
    return [
        ((x + 4, y - 4), TIP, "the tooltip's background inside its top left", 1),
        (glyph(x + 8, y - 8, 0), TIP_TEXT, "the tooltip's first glyph", 1),
        ((x + 8 + 8.5, y - 14), TIP, "between the tooltip's first glyphs", 1),
        (glyph(x + 8, y - 8, 3), TIP_TEXT, "the tooltip's fourth glyph", 1),
        ((x + 4, y - 28), TIP, "the tooltip's background inside its bottom left", 1),
        ((x - 20, y + 5), HINT, "the hint above and left of the finger", 1),
        ((x - 20, y - 22), HINT, "the hint left of the tooltip", 1),
        ((-300, 160), CLEAR, "where the closed list was", 1),
    ]


def picker_points():
    cx, cy, w, h = FIELD
    left, right, bottom, top = cx - w / 2, cx + w / 2, cy - h / 2, cy + h / 2
    # The field's texels sample the colour at ((x - 1) / 256, (y - 1) / 128), drawn bilinear: at
    # the left edge's middle that is the hue's start, red at full strength less a texel's step
    # (within 10); its bottom rows are black and its top row white less a texel's step.
    return [
        ((cx, cy), MARKER, "the marker's middle", 1),
        ((cx + 3, cy - 3), MARKER, "inside the marker's corner", 1),
        ((left + 0.5, cy), (255, 0, 0), "the field's left edge at its middle", 10),
        ((-100, bottom + 0.5), (0, 0, 0), "the field's bottom row", 10),
        ((-100, top - 0.5), (255, 255, 255), "the field's top row", 10),
        ((left - 4, cy), CLEAR, "left of the field", 1),
        ((cx, top + 4), CLEAR, "above the field", 1),
    ]


POINTS = {"open": open_points, "tooltip": tooltip_points, "picker": picker_points}


def check_points(path, name):
    image = Image.open(path).convert("RGB")
    if image.size != (WIDTH, HEIGHT):
        raise Failure(f"{name}: the frame is {image.size}")
    for (x, y), want, what, tolerance in POINTS[name]():
        got = image.getpixel(screen(x, y))
        if any(abs(g - v) > tolerance for g, v in zip(got, want)):
            raise Failure(f"{name}: {what} at design ({x}, {y}) is {got}, the scene gives {want}")


def input_file(path):
    def at(x, y):
        return "%d %d" % screen(x, y)
    lines = [f"2 touch 1 began {at(-300, 200)}", f"3 touch 1 ended {at(-300, 200)}",
             f"10 touch 2 began {at(-240, LIST_TOP - 32)}", f"11 touch 2 ended {at(-240, LIST_TOP - 32)}",
             f"14 touch 3 began {at(*HOLD)}"]
    lines += [f"{frame} touch 3 stationary {at(*HOLD)}" for frame in range(15, 60)]
    lines += [f"60 touch 3 ended {at(*HOLD)}", f"64 touch 4 began {at(0, -150)}", f"65 touch 4 ended {at(0, -150)}"]
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    scratch, player, data = sys.argv[1:4]
    os.makedirs(scratch, exist_ok=True)
    capture = os.path.join(scratch, "capture")
    os.makedirs(capture, exist_ok=True)
    script = os.path.join(scratch, "input.txt")
    input_file(script)
    log = os.path.join(scratch, "run.log")
    try:
        run_player(player, ["--frames", "72", "--frame-time", "0.025", "--capture-every", "2", "--size",
                            f"{WIDTH}x{HEIGHT}", "--data", data, "--input", script, "--capture", capture], log)
        with open(log, errors="replace") as f:
            text = f.read()
        # Inside the change list the current list's value is the chosen text; the picker reports
        # white when it starts (its value's texel) and the field's colour at the tap.
        want = ["WidgetPopups: built the popup screen\n", "WidgetPopups: picked 1.00 1.00 1.00\n",
                "WidgetPopups: chose Two\n", "WidgetPopups: picked 0.00 0.50 1.00\n"]
        got = [line for line in text.splitlines(keepends=True) if line.startswith("WidgetPopups: ")]
        if got != want or "Exception" in text:
            raise Failure(f"the lines were\n{''.join(got)}instead of\n{''.join(want)}")
        for name, frame in FRAMES.items():
            path = os.path.join(capture, f"frame_{frame:06d}.png")
            check_points(path, name)
            golden = os.path.join(HERE, "golden", f"widget_popups_{name}.png")
            if os.environ.get("VELTO_WRITE_GOLDENS") != "1":
                check_points(golden, name)
            matches_golden_exactly(path, f"widget_popups_{name}")
    except Failure as failure:
        print(f"widget-popups: {failure}")
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
