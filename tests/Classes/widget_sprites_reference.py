#!/usr/bin/python3
"""The widget sprite showcase's frame drawn from the scene's numbers alone, where the frame is
plain quads: each sprite's axis-aligned quads (the sliced band, the tiles, the flipped halves,
the linear fills, the engine sprite less its padding, the premultiplied twin at half alpha over
the clear colour), their point-sampled atlas texels at the pixel centres, at 1 design pixel per
pixel at 960 x 640 (640 design pixels fill the height at any size, the centre at the frame's
centre). The radial cuts and the gradient are not plain quads: their rectangles are written with
alpha 0, which the test reads as "not compared here".

Usage: widget_sprites_reference.py OUT.png [WIDTH HEIGHT] (default 960 x 640)
"""
import sys

from PIL import Image

W, H = 960, 640
S = 1.0  # frame pixels per design pixel
CLEAR = (20, 24, 36, 255)
RED, LIGHT = (220, 60, 60), (240, 240, 240)
BLUE = (60, 160, 240)
YELLOW, GREEN = (250, 200, 40), (40, 180, 90)
WHITE, DARK = (255, 255, 255), (30, 30, 30)
PURPLE, ORANGE = (120, 90, 200), (255, 150, 40)


def main(out):
    img = Image.new("RGBA", (W, H), CLEAR)
    px = img.load()

    def fill(x0, y0, x1, y1, colour_at):
        """Design rectangle [x0, x1) x [y0, y1) (y up); colour_at(local x, local y from the
        rectangle's bottom left, at the pixel centre) gives the colour or None for nothing."""
        for row in range(max(0, int(H / 2 - y1 * S) - 1), min(H, int(H / 2 - y0 * S) + 2)):
            cy = (H / 2 - (row + 0.5)) / S
            if not (y0 <= cy < y1):
                continue
            for col in range(max(0, int(W / 2 + x0 * S) - 1), min(W, int(W / 2 + x1 * S) + 2)):
                cx = ((col + 0.5) - W / 2) / S
                if x0 <= cx < x1:
                    c = colour_at(cx - x0, cy - y0)
                    if c is not None:
                        px[col, row] = c if len(c) == 4 else c + (255,)

    def box(cx, cy, w, h):
        return cx - w / 2.0, cy - h / 2.0, cx + w / 2.0, cy + h / 2.0

    # Simple "button", 80 x 80 at (-380, 200).
    fill(*box(-380, 200, 80, 80), lambda x, y: BLUE)
    # Sliced "frame", 160 x 80 at (-220, 200): the 8 px band keeps its size.
    fill(*box(-220, 200, 160, 80), lambda x, y: RED if x < 8 or y < 8 or x >= 152 or y >= 72 else LIGHT)
    # Tiled "tile", 100 x 32 at (-60, 200): 16 px tiles from the left, 8 yellow then 8 green.
    fill(*box(-60, 200, 100, 32), lambda x, y: YELLOW if (x % 16) < 8 else GREEN)
    # Advanced "frame", 160 x 80 at (120, 200): the band without its centre.
    fill(*box(120, 200, 160, 80), lambda x, y: RED if x < 8 or y < 8 or x >= 152 or y >= 72 else None)
    # Simple "icon" flipped left and right, 64 x 64 at (300, 200).
    fill(*box(300, 200, 64, 64), lambda x, y: DARK if x < 32 else WHITE)
    # Filled: horizontal 0.5 of 100 x 40 at (-380, 0); vertical 0.25 inverted of 40 x 100 at
    # (-260, 0) keeps the top 25; radial 180 at 0.5 of 80 x 80 at (140, 0) is the left half.
    fill(-430, -20, -380, 20, lambda x, y: BLUE)
    fill(-280, 25, -240, 50, lambda x, y: BLUE)
    fill(100, -40, 140, 40, lambda x, y: BLUE)
    # Not plain quads: radial 90 at (-140, 0), radial 360 of the ring at (0, 0), the gradient at
    # (300, 0).
    for rect in (box(-140, 0, 80, 80), box(0, 0, 96, 96), box(300, 0, 80, 80)):
        fill(*rect, lambda x, y: (0, 0, 0, 0))
    # The engine sprite: a 64 x 64 widget at (-380, -200) of a 32 x 32 sprite whose 28 x 24
    # texels sit 2 and 4 in: twice the padding comes off each side.
    fill(-408, -224, -352, -176, lambda x, y: PURPLE)
    # The premultiplied twin at alpha 0.5: texel times 0.5 plus the clear colour times 0.5.
    half = tuple(int(round(b * 0.5 + c * 0.5)) for b, c in zip(BLUE, CLEAR))
    fill(*box(-220, -200, 80, 80), lambda x, y: half)
    # The frame animation's first frame, "run01", 48 x 48 at (-60, -200).
    fill(*box(-60, -200, 48, 48), lambda x, y: ORANGE)
    img.save(out)


if __name__ == "__main__":
    if len(sys.argv) == 4:
        W, H = int(sys.argv[2]), int(sys.argv[3])
        S = H / 640.0
    main(sys.argv[1])
