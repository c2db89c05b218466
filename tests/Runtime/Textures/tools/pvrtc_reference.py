#!/usr/bin/env python3
"""Independent PVRTC (version 1) decoder, texel by texel from the published format, that
prints the CRC-32 of the RGBA bytes it decodes from the generated blocks of the test cases in
TextureDecompressionTests.cpp (PVRTCMatchesTheReferenceDecoder). Run it to regenerate them."""
import zlib

def blocks_for(count, seed):
    x, out = seed, bytearray()
    for _ in range(count * 8):
        x = (1103515245 * x + 12345) % (1 << 31)
        out.append((x >> 16) & 0xFF)
    return bytes(out)

def morton(col, row, nx, ny):
    minimum, index, bit, shift = min(nx, ny), 0, 1, 0
    while bit < minimum:
        if row & bit: index |= 1 << (2 * shift)
        if col & bit: index |= 1 << (2 * shift + 1)
        bit <<= 1; shift += 1
    rest = (row if nx < ny else col) >> shift
    return index | (rest << (2 * shift))

def color_a(c):
    if c & 0x8000:
        r, g, b4 = (c >> 10) & 31, (c >> 5) & 31, (c >> 1) & 15
        return (r, g, (b4 << 1) | (b4 >> 3), 15)
    r4, g4, b3, a3 = (c >> 8) & 15, (c >> 4) & 15, (c >> 1) & 7, (c >> 12) & 7
    return ((r4 << 1) | (r4 >> 3), (g4 << 1) | (g4 >> 3), (b3 << 2) | (b3 >> 1), a3 << 1)

def color_b(c):
    c >>= 16
    if c & 0x8000:
        return ((c >> 10) & 31, (c >> 5) & 31, c & 31, 15)
    r4, g4, b4, a3 = (c >> 8) & 15, (c >> 4) & 15, c & 15, (c >> 12) & 7
    return ((r4 << 1) | (r4 >> 3), (g4 << 1) | (g4 >> 3), (b4 << 1) | (b4 >> 3), a3 << 1)

def decode(data, width, height, two_bpp):
    W, H = (8 if two_bpp else 4), 4
    nx, ny = max(width // W, 2), max(height // H, 2)
    fw, fh = nx * W, ny * H
    def word(bx, by):
        o = morton(bx % nx, by % ny, nx, ny) * 8
        return int.from_bytes(data[o:o + 4], 'little'), int.from_bytes(data[o + 4:o + 8], 'little')

    def stored(px, py):
        """(mode, value) of a texel as stored by its own block; value None when interpolated."""
        bx, by, lx, ly = px // W, py // H, px % W, py % H
        mod, col = word(bx, by)
        mode = col & 1
        if not two_bpp:
            return mode, (mod >> (2 * (ly * 4 + lx))) & 3
        if mode == 0:
            return 0, 3 if (mod >> (ly * 8 + lx)) & 1 else 0
        kind = 1
        if mod & 1:
            kind = 3 if mod & (1 << 20) else 2
            mod = (mod | (1 << 20)) if mod & (1 << 21) else (mod & ~(1 << 20))
        mod = (mod | 1) if mod & 2 else (mod & ~1)
        if (lx ^ ly) & 1:
            return kind, None
        n = sum(1 for y in range(4) for x in range(8) if ((x ^ y) & 1) == 0 and y * 8 + x < ly * 8 + lx)
        return kind, (mod >> (2 * n)) & 3

    rep = [0, 3, 5, 8]
    def weight(px, py):
        mode, v = stored(px, py)
        if not two_bpp:
            if mode:
                return {0: 0, 1: 4, 2: 14, 3: 8}[v]
            return {0: 0, 1: 3, 2: 5, 3: 8}[v]
        if v is not None:
            return rep[v]
        nb = lambda x, y: rep[stored(x % fw, y % fh)[1]]
        if mode == 1:
            return (nb(px, py - 1) + nb(px, py + 1) + nb(px - 1, py) + nb(px + 1, py) + 2) // 4
        if mode == 2:
            return (nb(px - 1, py) + nb(px + 1, py) + 1) // 2
        return (nb(px, py - 1) + nb(px, py + 1) + 1) // 2

    out = bytearray()
    for py in range(height):
        for px in range(width):
            bx, by = (px - W // 2) // W, (py - H // 2) // H
            c, r = px - W // 2 - bx * W, py - H // 2 - by * H
            quad = [word(bx, by)[1], word(bx + 1, by)[1], word(bx, by + 1)[1], word(bx + 1, by + 1)[1]]
            def interp(colors):
                res = []
                for k in range(4):
                    p, q, rr, s = (col[k] for col in colors)
                    v = (H - r) * ((W - c) * p + c * q) + r * ((W - c) * rr + c * s)
                    if two_bpp:
                        res.append((v >> 7) + (v >> 2) if k < 3 else (v >> 5) + (v >> 1))
                    else:
                        res.append((v >> 6) + (v >> 1) if k < 3 else (v >> 4) + v)
                return res
            a = interp([color_a(q) for q in quad])
            b = interp([color_b(q) for q in quad])
            w = weight(px % fw, py % fh)
            punch = w > 10
            if punch: w -= 10
            texel = [(a[k] * (8 - w) + b[k] * w) // 8 for k in range(4)]
            if punch: texel[3] = 0
            out += bytes(texel)
    return bytes(out)

CASES = [  # format, width, height, seed
    (33, 8, 8, 1), (32, 16, 8, 2), (33, 8, 16, 3), (33, 16, 16, 4), (33, 4, 4, 5),
    (31, 16, 8, 6), (30, 32, 16, 7), (31, 16, 32, 8), (31, 8, 8, 9),
]

if __name__ == '__main__':
    for fmt, w, h, seed in CASES:
        two = fmt in (30, 31)
        W = 8 if two else 4
        count = max(w // W, 2) * max(h // 4, 2)
        texels = decode(blocks_for(count, seed), w, h, two)
        print('{%d, %d, %d, %d, 0x%08X},' % (fmt, w, h, seed, zlib.crc32(texels)))
