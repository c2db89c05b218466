#!/usr/bin/env python3
"""Float32 model of the animation runtime's fixed numerics, and a struct model of its blob layout.

Writes KinevraGolden.inc beside this file: golden values that velto_animation_tests compares
in ULPs (every operation here is rounded to float32, as the C++ code computes), and the
expected bytes of a controller-memory blob, laid out by the blob rules and checked by walking
every offset pointer after moving the bytes to another 16-aligned address.

Run: python3 tests/Runtime/Animation/kinevra_model.py  (needs only the standard library);
--check compares instead of writing (a ctest runs it so).
"""
import math
import os
import struct
import sys


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def add(a, b): return f32(a + b)
def sub(a, b): return f32(a - b)
def mul(a, b): return f32(a * b)
def div(a, b): return f32(a / b)


def rsqrt(x):
    if x > 0 and x != math.inf:
        y = div(1.0, f32(math.sqrt(x)))
    else:
        bits = struct.unpack('<I', struct.pack('<f', x))[0]
        bits = (0x5f3759df - (bits >> 1)) & 0xFFFFFFFF
        y = struct.unpack('<f', struct.pack('<I', bits))[0]
    half = mul(0.5, x)
    for _ in range(2):
        y = mul(y, sub(1.5, mul(mul(half, y), y)))
    return y


def dot4(a, b):
    return add(add(add(mul(a[0], b[0]), mul(a[1], b[1])), mul(a[2], b[2])), mul(a[3], b[3]))


def normalize(v):
    r = rsqrt(dot4(v, v))
    return [mul(c, r) for c in v]


def nearest(v):
    big = -8388608.0 if math.copysign(1.0, v) < 0 else 8388608.0
    return sub(add(v, big), big)


def cos_poly(s):
    s2 = mul(s, s)
    return mul(s, add(sub(f32(6.2831855), mul(f32(41.283184), s2)), mul(mul(f32(76.03546), s2), s2)))


def cos_turns(r):
    return cos_poly(sub(0.25, abs(sub(r, nearest(r)))))


def sin_turns(r):
    return cos_turns(sub(r, 0.25))


TURNS = f32(0.15915494)
DEG = f32(0.017453292)

SIGNS = [
    ((1, 1, 1, 1), (-1, 1, -1, 1)), ((1, 1, 1, 1), (1, 1, -1, -1)), ((1, -1, 1, 1), (-1, 1, 1, 1)),
    ((1, 1, 1, 1), (-1, 1, 1, -1)), ((1, -1, 1, 1), (1, 1, -1, 1)), ((1, -1, 1, 1), (1, 1, 1, -1)),
]


def euler_to_quaternion(deg, order):
    h = [mul(mul(mul(f32(d), DEG), 0.5), TURNS) for d in deg]
    cx, sx = cos_turns(h[0]), sin_turns(h[0])
    cy, sy = cos_turns(h[1]), sin_turns(h[1])
    cz, sz = cos_turns(h[2]), sin_turns(h[2])
    a = [mul(v, cy) for v in (mul(sx, cz), mul(sx, sz), mul(cx, sz), mul(cx, cz))]
    b = [mul(v, sy) for v in (mul(cx, sz), mul(cx, cz), mul(sx, cz), mul(sx, sz))]
    sa, sb = SIGNS[order]
    return [add(mul(sa[i], a[i]), mul(sb[i], b[i])) for i in range(4)]


def asin_approx(v):
    a = abs(v)
    r = sub(f32(1.57046), mul(f32(math.sqrt(sub(1.0, a))), add(sub(f32(1.57046), mul(f32(0.202755), a)),
                                                           mul(mul(f32(0.0472596), a), a))))
    return -r if v < 0 else r


def atan2_approx(y, x):
    ax, ay = abs(x), abs(y)
    mx = max(ax, ay)
    p = div(min(ax, ay), mx if mx > 1.17549435e-38 else f32(1.17549435e-38))
    a = mul(p, sub(f32(0.97056276), mul(mul(f32(0.18951416), p), p)))
    if ay > ax:
        a = sub(f32(1.5707964), a)
    if x < 0:
        a = sub(f32(3.1415927), a)
    return -a if y < 0 else a


# ---- blob layout ----------------------------------------------------------------------------

class BlobWriter:
    """Depth-first writer by the blob rules: reserve a record at the aligned end, fill its fields;
    an offset pointer stores (aligned end - field position) and its target is written at once."""

    def __init__(self):
        self.data = bytearray()

    def reserve(self, size, align):
        start = (len(self.data) + align - 1) // align * align
        self.data.extend(b'\0' * (start + size - len(self.data)))
        return start

    def put(self, at, fmt, *values):
        struct.pack_into('<' + fmt, self.data, at, *values)

    def pointer(self, at, target_align, write_target):
        """write_target() reserves and fills the target; returns nothing."""
        if write_target is None:
            self.put(at, 'q', 0)
            return
        target = (len(self.data) + target_align - 1) // target_align * target_align
        self.put(at, 'q', target - at)
        write_target()


def controller_memory_blob():
    """Two state machines (motion sets 2 and 3, default states 1 and 0), two layers (weights 1
    and 0.75), and a value array of one bool,
    one int, two floats, one position, one quaternion and no scales."""
    w = BlobWriter()
    cm = w.reserve(48, 8)  # count, pad, ptr, count, pad, ptr, ptr, first eval, in playback
    w.put(cm + 0, 'I', 2)

    def machines():
        arr = w.reserve(16, 8)
        for i, sets in enumerate((2, 3)):
            def machine(sets=sets):
                sm = w.reserve(96, 8)
                w.put(sm, 'I', sets)

                def weights():
                    w.reserve(4 * sets, 4)  # all 0
                w.pointer(sm + 8, 4, weights)
                w.put(sm + 16, '6i', 1 if i == 0 else 0, 0, 0, -1, -1, 1)
                w.put(sm + 40, '12f', *([0.0] * 12))
                w.put(sm + 88, '5B', 0, 0, 0, 0, 0)
            w.pointer(arr + 8 * i, 8, machine)
    w.pointer(cm + 8, 8, machines)
    w.put(cm + 16, 'I', 2)

    def layers():
        at = w.reserve(8, 4)
        w.put(at, '2f', 1.0, 0.75)
    w.pointer(cm + 24, 4, layers)

    def values():
        va = w.reserve(96, 8)
        kinds = [(1, 1, 'B', [0]), (1, 4, 'i', [0]), (2, 4, 'f', [0.0, 0.0]),
                 (1, 16, '4f', [(0.0, 0.0, 0.0, 0.0)]), (1, 16, '4f', [(0.0, 0.0, 0.0, 1.0)]), (0, 16, '4f', [])]
        for k, (count, align, fmt, items) in enumerate(kinds):
            w.put(va + 16 * k, 'I', count)

            def target(count=count, align=align, fmt=fmt, items=items):
                size = struct.calcsize('<' + fmt)
                at = w.reserve(size * count, align)
                for i, item in enumerate(items):
                    w.put(at + size * i, fmt, *(item if isinstance(item, tuple) else (item,)))
            w.pointer(va + 16 * k + 8, align, target if count else None)
    w.pointer(cm + 32, 8, values)
    w.put(cm + 40, 'I', 1)
    w.put(cm + 44, 'B', 0)
    return bytes(w.data)


def walk_controller_memory(blob, base):
    """Resolves every offset pointer of the blob placed at address `base`; returns the targets."""
    def ptr(at):
        off = struct.unpack_from('<q', blob, at)[0]
        if off == 0:
            return None
        target = at + off
        assert 0 <= target < len(blob), 'pointer out of the blob'
        return target
    found = []
    count = struct.unpack_from('<I', blob, 0)[0]
    arr = ptr(8)
    for i in range(count):
        sm = ptr(arr + 8 * i)
        assert (base + sm) % 8 == 0
        found.append(('machine', sm))
        weights = ptr(sm + 8)
        found.append(('weights', weights))
        # Depth-first: a machine's weights come before the next machine's record.
        assert weights > sm
    found.append(('layers', ptr(24)))
    va = ptr(32)
    for k in range(6):
        t = ptr(va + 16 * k + 8)
        n = struct.unpack_from('<I', blob, va + 16 * k)[0]
        assert (t is None) == (n == 0), 'a count-0 array is offset 0'
        if t is not None and k >= 3:
            assert (base + t) % 16 == 0
    return found


def main():
    rows = []
    angles = [(0, 0, 0), (90, 0, 0), (0, 90, 0), (0, 0, 90), (30, 45, 60), (-120, 10, 200), (359, -359, 721),
              (12.5, -77.25, 33.0)]
    for order in range(6):
        for a in angles:
            q = euler_to_quaternion(a, order)
            rows.append('{%d, {%sf, %sf, %sf}, {%s}},' % (order, *[repr(f32(x)) for x in a],
                                                       ', '.join(repr(v) + 'f' for v in q)))
    trig = []
    for r in [0.0, 0.1, 0.25, -0.3, 0.5, 0.75, 1.2, -2.6, 3.3]:
        r = f32(r)
        trig.append('{%rf, %rf, %rf},' % (r, cos_turns(r), sin_turns(r)))
    norms = []
    for v in [(1, 2, 3, 4), (0.1, -0.2, 0.3, 0.9), (3, 0, 0, 0), (1e-3, 2e-3, 0, 1)]:
        v = [f32(x) for x in v]
        norms.append('{{%s}, {%s}},' % (', '.join(repr(x) + 'f' for x in v),
                                        ', '.join(repr(x) + 'f' for x in normalize(v))))
    asins = ['{%rf, %rf},' % (f32(v), asin_approx(f32(v))) for v in (0.0, 0.2, 0.5, -0.7, 0.99, 1.0)]
    atans = ['{%rf, %rf, %rf},' % (f32(y), f32(x), atan2_approx(f32(y), f32(x)))
             for y, x in ((1, 1), (0.5, 2), (-3, 1), (2, -1), (-0.25, -0.75), (0, 1))]

    blob = controller_memory_blob()
    moved = blob  # the walker resolves relative to any 16-aligned base
    walk_controller_memory(moved, 16)
    walk_controller_memory(moved, 48)

    here = os.path.dirname(os.path.abspath(__file__))
    target = os.path.join(here, 'KinevraGolden.inc')
    check = len(sys.argv) > 1 and sys.argv[1] == '--check'
    with open(target + '.new' if check else target, 'w') as f:
        f.write('#pragma once\n// Written by kinevra_model.py (the float32 model of the same formulas); do not edit.\n')
        f.write('struct EulerGolden { int order; float degrees[3]; float q[4]; };\n')
        f.write('inline const EulerGolden kEulerGolden[] = {\n' + '\n'.join(rows) + '\n};\n')
        f.write('struct TrigGolden { float turns, cos, sin; };\n')
        f.write('inline const TrigGolden kTrigGolden[] = {\n' + '\n'.join(trig) + '\n};\n')
        f.write('struct NormalizeGolden { float v[4]; float n[4]; };\n')
        f.write('inline const NormalizeGolden kNormalizeGolden[] = {\n' + '\n'.join(norms) + '\n};\n')
        f.write('struct AsinGolden { float v, asin; };\n')
        f.write('inline const AsinGolden kAsinGolden[] = {\n' + '\n'.join(asins) + '\n};\n')
        f.write('struct Atan2Golden { float y, x, atan2; };\n')
        f.write('inline const Atan2Golden kAtan2Golden[] = {\n' + '\n'.join(atans) + '\n};\n')
        f.write('inline const unsigned char kControllerMemoryBlob[] = {\n')
        for i in range(0, len(blob), 16):
            f.write('  ' + ', '.join('0x%02x' % b for b in blob[i:i + 16]) + ',\n')
        f.write('};\n')
    if check:
        same = open(target).read() == open(target + '.new').read()
        os.remove(target + '.new')
        if not same:
            sys.exit('KinevraGolden.inc is out of date: run tests/Runtime/Animation/kinevra_model.py')


if __name__ == '__main__':
    main()
