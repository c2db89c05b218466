#!/usr/bin/env python3
"""Builds the case tables of the managed UI's layout groups, fitters and canvas scaler from an
independent float32 model.

Every single-precision step is done in double precision and rounded to the nearest float32
(struct's 'f' packing), which for one addition, subtraction, multiplication or division is the
correctly rounded float32 result. log2 and pow come from python's math module (the same C
library the engine calls in double precision). Ceil and floor are python's own.

Run:  python3 tests/Managed/UI/layout_model.py > tests/Managed/UI/UILayoutModelCases.inc
      python3 tests/Managed/UI/layout_model.py --scene-svg WIDTH HEIGHT
The second form prints the layout scene (tools/PlayerData/Showcase/UILayoutShowcase.cpp and its
script) at that window size as an SVG of its cells, which the capture test renders with
rsvg-convert.
"""
import math
import struct


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def add(a, b): return f32(a + b)
def sub(a, b): return f32(a - b)
def mul(a, b): return f32(a * b)
def div(a, b): return f32(a / b)


def aligned_start(axis, required_without_padding, size, pad_start, pad_sum, alignment):
    required = add(required_without_padding, float(pad_sum))
    surplus = sub(size, required)
    fraction = mul(float(alignment % 3 if axis == 0 else alignment // 3), 0.5)
    return add(float(pad_start), mul(surplus, fraction))


def linear(size, spacing, force, cmin, cpref, cflex, count, alignment, along, pad_start=0, pad_sum=0):
    """One axis of a linear group over `count` equal children; totals, then (pos, size) per child."""
    flex = max(cflex, 1.0) if force else cflex
    pad = float(pad_sum)
    tmin, tpref, tflex = pad, pad, 0.0
    for _ in range(count):
        if not along:
            tmin = max(add(pad, cmin), tmin)
            tpref = max(add(pad, cpref), tpref)
            tflex = max(flex, tflex)
        else:
            tmin = add(tmin, add(cmin, spacing))
            tpref = add(tpref, add(cpref, spacing))
            tflex = add(tflex, flex)
    if along and count > 0:
        tmin = sub(tmin, spacing)
        tpref = sub(tpref, spacing)
    tpref = max(tmin, tpref)
    placed = []
    if not along:
        inner = sub(size, pad)
        for _ in range(count):
            limit = size if flex > 0 else cpref
            child = inner
            if child < cmin:
                child = cmin
            elif child > limit:
                child = limit
            placed.append((aligned_start(0, child, size, pad_start, pad_sum, alignment), child))
        return (tmin, tpref, tflex), placed
    pos = float(pad_start)
    if tflex == 0.0 and tpref < size:
        pos = aligned_start(0, sub(tpref, pad), size, pad_start, pad_sum, alignment)
    lerp = 0.0
    if tmin != tpref:
        lerp = min(1.0, max(0.0, div(sub(size, tmin), sub(tpref, tmin))))
    extra = 0.0
    if size > tpref and tflex > 0:
        extra = div(sub(size, tpref), tflex)
    for _ in range(count):
        child = add(add(cmin, mul(sub(cpref, cmin), lerp)), mul(flex, extra))
        placed.append((pos, child))
        pos = add(pos, add(child, spacing))
    return (tmin, tpref, tflex), placed


def ceil_i(x): return int(math.ceil(x))
def floor_i(x): return int(math.floor(x))


def grid(n, constraint, k, corner, start_axis, w, h, cw, ch, sx, sy, alignment):
    nf = float(n)
    if constraint == 1:
        min_cols = pref_cols = k
    elif constraint == 2:
        min_cols = pref_cols = ceil_i(sub(div(nf, float(k)), f32(0.001)))
    else:
        min_cols, pref_cols = 1, ceil_i(f32(math.sqrt(nf)))
    min_w = sub(mul(add(cw, sx), float(min_cols)), sx)
    pref_w = sub(mul(add(cw, sx), float(pref_cols)), sx)
    if constraint == 1:
        rows = ceil_i(sub(div(nf, float(k)), f32(0.001)))
    elif constraint == 2:
        rows = k
    else:
        cols = max(1, floor_i(div(add(add(w, sx), f32(0.001)), add(cw, sx))))
        rows = ceil_i(div(nf, float(cols)))
    total_h = sub(mul(add(ch, sy), float(rows)), sy)
    if constraint == 1:
        cols, rows = k, ceil_i(sub(div(nf, float(k)), f32(0.001)))
    elif constraint == 2:
        rows, cols = k, ceil_i(sub(div(nf, float(k)), f32(0.001)))
    else:
        cols = max(1, floor_i(div(add(add(w, sx), f32(0.001)), add(cw, sx))))
        rows = max(1, floor_i(div(add(add(h, sy), f32(0.001)), add(ch, sy))))
    clamp = lambda v, lo, hi: lo if v < lo else (hi if v > hi else v)
    if start_axis == 0:
        per = cols
        used_c = clamp(cols, 1, n)
        used_r = clamp(rows, 1, ceil_i(div(nf, float(per))))
    else:
        per = rows
        used_r = clamp(rows, 1, n)
        used_c = clamp(cols, 1, ceil_i(div(nf, float(per))))
    req_x = add(mul(float(used_c), cw), mul(float(used_c - 1), sx))
    req_y = add(mul(float(used_r), ch), mul(float(used_r - 1), sy))
    start_x = aligned_start(0, req_x, w, 0, 0, alignment)
    start_y = aligned_start(1, req_y, h, 0, 0, alignment)
    cells = []
    for i in range(n):
        col, row = (i % per, i // per) if start_axis == 0 else (i // per, i % per)
        if corner % 2 == 1:
            col = used_c - 1 - col
        if corner // 2 == 1:
            row = used_r - 1 - row
        cells.append((add(start_x, mul(add(cw, sx), float(col))), add(start_y, mul(add(ch, sy), float(row)))))
    return min_w, pref_w, total_h, cells


def scaler(w, h, rw, rh, match, weight):
    w, h = float(w), float(h)
    if match == 0:
        a = f32(math.log(div(w, rw)) / math.log(2.0))
        b = f32(math.log(div(h, rh)) / math.log(2.0))
        m = add(a, mul(sub(b, a), min(1.0, max(0.0, weight))))
        return f32(math.pow(2.0, m))
    if match == 1:
        return min(div(w, rw), div(h, rh))
    return max(div(w, rw), div(h, rh))


def aspect(mode, ratio, pw, ph):
    r = max(ratio, f32(0.001))
    wide = mul(ph, r) < pw
    if wide != (mode == 3):
        return (0.0, sub(div(pw, r), ph))
    return (sub(mul(ph, r), pw), 0.0)


# The layout scene's cells, row by row, as the script colours them.
SCENE_COLOURS = [[(0.8, 0.2, 0.2), (0.2, 0.8, 0.2), (0.2, 0.4, 1.0)],
                 [(1.0, 0.8, 0.2), (1.0, 0.6, 0.2), (1.0, 1.0, 1.0)]]


def scene_cells(width, height):
    """The layout scene's cells at a window size: (x, y from the top, w, h) in pixels with
    their colours. The scaler matches the 320 x 240 reference on the height; the vertical root
    (padding 10, spacing 10, widths forced) holds two rows whose sizes are their cells' (each cell
    20 / 40 high at least / preferred and flexible; 40 / 60 wide, flexible in the first row, centred
    and fixed in the second; spacing 10)."""
    s = scaler(width, height, f32(320), f32(240), 0, f32(1))
    cw, ch = div(float(width), s), div(float(height), s)
    _, rows_y = linear(ch, f32(10), False, f32(20), f32(40), f32(1), 2, 0, True, 10, 20)
    _, rows_x = linear(cw, f32(10), True, f32(140), f32(200), f32(3), 2, 0, False, 10, 20)
    cells = []
    for r, ((ry, rh), (rx, rw)) in enumerate(zip(rows_y, rows_x)):
        flexible = r == 0
        alignment = 0 if flexible else 4
        _, xs = linear(rw, f32(10), False, f32(40), f32(60), f32(1) if flexible else 0.0, 3, alignment, True)
        _, ys = linear(rh, f32(10), False, f32(20), f32(40), f32(1), 3, alignment, False)
        for c, ((x, w), (y, h)) in enumerate(zip(xs, ys)):
            cells.append((mul(add(rx, x), s), mul(add(ry, y), s), mul(w, s), mul(h, s), SCENE_COLOURS[r][c]))
    return cells


def scene_svg(width, height):
    byte = lambda v: int(f32(f32(v) * 255.0))  # the vertex colour's truncated byte
    out = ["<svg xmlns='http://www.w3.org/2000/svg' width='%d' height='%d'>" % (width, height),
           "<rect width='%d' height='%d' fill='rgb(20,24,36)'/>" % (width, height)]
    for x, y, w, h, (r, g, b) in scene_cells(width, height):
        out.append("<rect x='%r' y='%r' width='%r' height='%r' fill='rgb(%d,%d,%d)'/>" % (x, y, w, h, byte(r), byte(g), byte(b)))
    out.append("</svg>")
    return "\n".join(out)


def fmt(x):
    return repr(f32(x)) + "f"


def main():
    print("// Written by tests/Managed/UI/layout_model.py; do not edit.")
    print("// {size, spacing, forceExpand, min, preferred, flexible, alignment, along,")
    print("//  padStart, padSum, totals {min, preferred, flexible}, {pos, size} x 3}")
    print("const LinearCase kLinearCases[] = {")
    for size, spacing, force, mn, pf, fl, al, along, ps, pad in [
        (300, 10, False, 50, 80, 0, 0, True, 0, 0), (300, 10, True, 50, 80, 0, 0, True, 0, 0),
        (200, 10, False, 50, 80, 0, 0, True, 0, 0), (300, 10, False, 50, 80, 0, 4, True, 0, 0),
        (300, 10, False, 50, 80, 0, 2, True, 5, 15), (150, 3.3, False, 7.1, 61.7, 0, 1, True, 2, 5),
        (70, 5, False, 20, 20, 0, 0, True, 0, 0), (100, 0, False, 20, 40, 0, 3, False, 10, 20),
        (100, 0, True, 20, 40, 0, 0, False, 10, 20), (10, 0, False, 20, 40, 0, 0, False, 0, 0),
        (1000, 2.5, False, 10, 30, 2.5, 0, True, 1, 3)]:
        (tm, tp, tf), placed = linear(f32(size), f32(spacing), force, f32(mn), f32(pf), f32(fl), 3, al, along, ps, pad)
        cells = ", ".join("{%s, %s}" % (fmt(p), fmt(s)) for p, s in placed)
        print("    {%s, %s, %s, %s, %s, %s, %d, %s, %d, %d, {%s, %s, %s}, {%s}}," % (
            fmt(size), fmt(spacing), "true" if force else "false", fmt(mn), fmt(pf), fmt(fl), al,
            "true" if along else "false", ps, pad, fmt(tm), fmt(tp), fmt(tf), cells))
    print("};")
    print("// {count, constraint, constraintCount, corner, startAxis, width, height, cellW, cellH,")
    print("//  spacingX, spacingY, alignment, minWidth, preferredWidth, height total, {x, y} x count}")
    print("const GridCase kGridCases[] = {")
    for args in [(5, 0, 2, 0, 0, 250, 400, 100, 100, 0, 0, 0), (5, 0, 2, 3, 0, 250, 400, 100, 100, 0, 0, 0),
                 (6, 1, 3, 0, 0, 400, 400, 100, 100, 0, 0, 0), (7, 1, 3, 0, 0, 400, 400, 100, 100, 0, 0, 0),
                 (5, 2, 2, 0, 1, 400, 400, 100, 100, 0, 0, 0), (5, 0, 2, 0, 0, 250, 400, 100, 100, 0, 0, 4),
                 (7, 0, 2, 1, 1, 333, 251, 40.5, 30.25, 3.5, 2.25, 8)]:
        n = args[0]
        fl = [f32(a) for a in args[5:11]]
        mw, pw, th, cells = grid(n, args[1], args[2], args[3], args[4], *fl, args[11])
        cs = ", ".join("{%s, %s}" % (fmt(x), fmt(y)) for x, y in cells)
        print("    {%d, %d, %d, %d, %d, %s, %d, %s, %s, %s, {%s}}," % (
            n, args[1], args[2], args[3], args[4], ", ".join(fmt(a) for a in args[5:11]), args[11], fmt(mw), fmt(pw), fmt(th), cs))
    print("};")
    print("// {screen width, height, reference width, height, match mode, weight, scale}")
    print("const ScalerCase kScalerCases[] = {")
    for w, h, rw, rh, m, wt in [(1600, 600, 800, 600, 0, 0), (1600, 600, 800, 600, 0, 1), (1600, 600, 800, 600, 0, 0.5),
                                (1600, 600, 800, 600, 1, 0), (1600, 600, 800, 600, 2, 0), (1600, 1200, 800, 600, 0, 0.3),
                                (1136, 640, 1024, 768, 0, 0.25), (1136, 640, 1024, 768, 1, 0), (640, 1136, 1024, 768, 2, 0)]:
        print("    {%d, %d, %s, %s, %d, %s, %s}," % (w, h, fmt(rw), fmt(rh), m, fmt(wt), fmt(scaler(w, h, f32(rw), f32(rh), m, f32(wt)))))
    print("};")
    print("// {mode, ratio, parent width, height, size delta x, y}")
    print("const AspectCase kAspectCases[] = {")
    for mode, r, pw, ph in [(3, 1, 400, 100), (4, 1, 400, 100), (3, 1, 100, 400), (4, 1, 100, 400),
                            (3, 1.7777778, 333, 250), (4, 0.3, 333, 250), (3, 0, 400, 100)]:
        dx, dy = aspect(mode, f32(r), f32(pw), f32(ph))
        print("    {%d, %s, %s, %s, %s, %s}," % (mode, fmt(r), fmt(pw), fmt(ph), fmt(dx), fmt(dy)))
    print("};")


if __name__ == "__main__":
    import sys
    if len(sys.argv) == 4 and sys.argv[1] == "--scene-svg":
        print(scene_svg(int(sys.argv[2]), int(sys.argv[3])))
    else:
        main()
