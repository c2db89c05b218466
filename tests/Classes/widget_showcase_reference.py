#!/usr/bin/python3
"""The widget showcase's frames drawn from the scene's numbers alone: the quads its script places
(each texture widget one quad in its panel, the panels drawn in depth order), point-sampled
textures times the widget colours, the soft clip rectangles of every clipping panel around a
quad (1 - |clip| times the sharpness half size / softness, 1000 without softness, the product
over the panels, in 32-bit floats as the shader computes it) and the mask texture's alpha,
alpha blended with SrcAlpha, OneMinusSrcAlpha on all four channels over the clear colour as an
8-bit target blends: source and alpha as bytes, each of the two products rounded to a byte.

Usage: widget_showcase_reference.py WIDTH HEIGHT OUT.png
"""
import math
import sys

from PIL import Image

DESIGN_HALF_HEIGHT = 320.0
CLEAR = (20, 24, 36, 255)


class Panel:
    def __init__(self, x, y, degrees, parent=None, clip=None, soft=(0.0, 0.0), mask=None):
        # clip: the region (centre x, centre y, width, height) of a clipping panel, in its space.
        self.parent, self.clip, self.soft, self.mask = parent, clip, soft, mask
        px, py, pr = (0.0, 0.0, 0.0) if parent is None else (parent.x, parent.y, parent.rad)
        c, s = math.cos(pr), math.sin(pr)
        self.x, self.y = px + c * x - s * y, py + s * x + c * y
        self.rad = pr + math.radians(degrees)
        self.cos, self.sin = math.cos(self.rad), math.sin(self.rad)

    def to_local(self, wx, wy):
        dx, dy = wx - self.x, wy - self.y
        c, s = self.cos, self.sin
        return c * dx + s * dy, -s * dx + c * dy

    def chain(self):
        p = self
        while p is not None:
            yield p
            p = p.parent


def solid(rgba):
    return (2, 2, [rgba] * 4)


def checker():
    texels = []
    for y in range(4):
        for x in range(4):
            texels.append((240, 200, 40, 255) if (x + y) % 2 else (40, 120, 220, 255))
    return (4, 4, texels)


MASK = (2, 2, [(255, 255, 255, 255), (255, 255, 255, 96), (255, 255, 255, 255), (255, 255, 255, 96)])

screen = Panel(0, 0, 0)
soft = Panel(-200, 40, 0, screen, clip=(0, 0, 400, 320), soft=(24, 24))
nested = Panel(-120, 60, 0, soft, clip=(0, 0, 200, 140), soft=(12, 12))
turned = Panel(150, -100, 20, soft)
masked = Panel(250, 150, 0, screen, clip=(0, 0, 300, 200), mask=MASK)
rotated = Panel(250, -150, 30, screen, clip=(0, 0, 240, 140), soft=(16, 16))

# (panel, width, height, texture, tint): one centred texture widget per panel, in depth order.
WIDGETS = [
    (screen, 880, 560, solid((48, 64, 96, 255)), (255, 255, 255)),
    (soft, 480, 400, checker(), (255, 255, 255)),
    (nested, 260, 200, solid((230, 80, 60, 255)), (255, 255, 255)),
    (turned, 160, 100, solid((80, 200, 120, 255)), (255, 255, 255)),
    (masked, 280, 180, solid((255, 255, 255, 255)), (255, 160, 40)),
    (rotated, 200, 200, solid((255, 255, 255, 255)), (200, 120, 255)),
]


import struct
FLOAT = struct.Struct("f")


def f32(v):
    return FLOAT.unpack(FLOAT.pack(v))[0]


def fade_of(panel, wx, wy):
    fade = 1.0
    for p in panel.chain():
        if p.clip is None:
            continue
        lx, ly = p.to_local(wx, wy)
        cx, cy, w, h = p.clip
        hx, hy = w / 2.0, h / 2.0
        ux, uy = (lx - cx) / hx, (ly - cy) / hy
        if p.mask is not None:
            tw, th, texels = p.mask
            mx = min(max(int(math.floor((ux * 0.5 + 0.5) * tw)), 0), tw - 1)
            my = min(max(int(math.floor((uy * 0.5 + 0.5) * th)), 0), th - 1)
            fade *= texels[my * tw + mx][3] / 255.0
            continue
        sx = f32(hx / p.soft[0]) if p.soft[0] > 0 else 1000.0
        sy = f32(hy / p.soft[1]) if p.soft[1] > 0 else 1000.0
        ux, uy = f32(ux), f32(uy)
        fade = f32(fade * min(max(min(f32(f32(1.0 - abs(ux)) * sx), f32(f32(1.0 - abs(uy)) * sy)), 0.0), 1.0))
    return fade


def draw(width, height):
    scale = height / (2.0 * DESIGN_HALF_HEIGHT)
    pixels = bytearray(bytes(CLEAR) * (width * height))
    for panel, w, h, (tw, th, texels), tint in WIDGETS:
        hw, hh = w / 2.0, h / 2.0
        c, s = math.cos(panel.rad), math.sin(panel.rad)
        corners = [(panel.x + c * x - s * y, panel.y + s * x + c * y) for x, y in ((-hw, -hh), (-hw, hh), (hw, hh), (hw, -hh))]
        # Screen positions snapped to the rasteriser's 1/256-pixel grid; a pixel is covered when
        # its centre lies inside the snapped quad.
        xs = [round((width / 2.0 + x * scale) * 256.0) / 256.0 for x, _ in corners]
        ys = [round((height / 2.0 - y * scale) * 256.0) / 256.0 for _, y in corners]
        edges = [(xs[i], ys[i], xs[(i + 1) % 4] - xs[i], ys[(i + 1) % 4] - ys[i]) for i in range(4)]
        # Each texel's colour times the tint, as a byte.
        tinted = [[int(math.floor(texel[k] / 255.0 * (tint[k] / 255.0) * 255.0 + 0.5)) for k in range(3)] for texel in texels]
        clipped = any(p.clip is not None for p in panel.chain())
        for py in range(max(0, int(min(ys)) - 1), min(height, int(max(ys)) + 2)):
            wy = (height / 2.0 - (py + 0.5)) / scale
            rows = [(dx * (py + 0.5 - y0), x0, dy) for x0, y0, dx, dy in edges]
            for px in range(max(0, int(min(xs)) - 1), min(width, int(max(xs)) + 2)):
                wx = ((px + 0.5) - width / 2.0) / scale
                sides = [row - dy * (px + 0.5 - x0) for row, x0, dy in rows]
                if not (all(v > 0 for v in sides) or all(v < 0 for v in sides)):
                    continue
                lx, ly = panel.to_local(wx, wy)
                tx = min(max(int(math.floor((lx + hw) / w * tw)), 0), tw - 1)
                ty = min(max(int(math.floor((ly + hh) / h * th)), 0), th - 1)
                texel = texels[ty * tw + tx]
                alpha = texel[3] / 255.0 * (fade_of(panel, wx, wy) if clipped else 1.0)
                aq = int(math.floor(alpha * 255.0 + 0.5))
                at = (py * width + px) * 4
                if aq == 255:  # opaque: the blend gives the source bytes exactly
                    pixels[at:at + 4] = bytes(tinted[ty * tw + tx] + [255])
                    continue
                for k, sq in enumerate(tinted[ty * tw + tx]):
                    pixels[at + k] = min(255, int(math.floor(sq * aq / 255.0 + 0.5)) + int(math.floor(pixels[at + k] * (255 - aq) / 255.0 + 0.5)))
                pixels[at + 3] = min(255, int(math.floor(aq * aq / 255.0 + 0.5)) + int(math.floor(pixels[at + 3] * (255 - aq) / 255.0 + 0.5)))
    return Image.frombytes("RGBA", (width, height), bytes(pixels))


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    draw(int(sys.argv[1]), int(sys.argv[2])).save(sys.argv[3])
