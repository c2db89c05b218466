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


# --- muscles and joint rotations ------------------------------------------------------------------

PI = f32(3.1415927)
TWO_PI = f32(6.2831855)
HALF_LIMIT = f32(1.5707954)


def quat_mul(a, b):
    """Hamilton product a x b, in the C++ operation order."""
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return [sub(add(add(mul(aw, bx), mul(ax, bw)), mul(ay, bz)), mul(az, by)),
            sub(add(add(mul(aw, by), mul(ay, bw)), mul(az, bx)), mul(ax, bz)),
            sub(add(add(mul(aw, bz), mul(az, bw)), mul(ax, by)), mul(ay, bx)),
            sub(sub(sub(mul(aw, bw), mul(ax, bx)), mul(ay, by)), mul(az, bz))]


def conj(q):
    return [-q[0], -q[1], -q[2], q[3]]


def cos_rad(x):
    return cos_turns(mul(x, TURNS))


def sin_rad(x):
    return cos_turns(sub(mul(x, TURNS), 0.25))


def tan_rad(x):
    return div(sin_rad(x), cos_rad(x))


def wrap(angle):
    wrapped = sub(f32(math.fmod(add(abs(angle), PI), TWO_PI)), PI)
    return -wrapped if angle < 0 else wrapped


def half_angle_tangent(angle):
    return tan_rad(min(max(mul(wrap(angle), 0.5), -HALF_LIMIT), HALF_LIMIT))


def muscle_to_angle(m, lo, hi):
    if m >= 0:
        return mul(m, hi) if hi > 0 else (m if hi < 0 else 0.0)
    return mul(-m, lo) if lo < 0 else (m if lo > 0 else 0.0)


def angle_to_muscle(a, lo, hi):
    if a < 0:
        return div(-a, lo) if lo < 0 else (a if lo > 0 else 0.0)
    return div(a, hi) if hi > 0 else (a if hi < 0 else 0.0)


def axis_rotation(axis, angle):
    half = mul(0.5, angle)
    q = [0.0, 0.0, 0.0, cos_rad(half)]
    q[axis] = sin_rad(half)
    return q


def muscles_to_rotation(axes, m):
    pre, post, sign, lo, hi, mode = axes
    angles = [muscle_to_angle(m[i], lo[i], hi[i]) for i in range(3)]
    if mode == 3:
        r = quat_mul(quat_mul(axis_rotation(2, angles[2]), axis_rotation(1, angles[1])), axis_rotation(0, angles[0]))
    else:
        t = []
        for i in range(3):
            tangent = half_angle_tangent(angles[i])
            t.append(-tangent if sign[i] < 0 else tangent)
        if mode == 1:
            r = normalize([t[0], add(t[1], mul(t[0], t[2])), sub(t[2], mul(t[0], t[1])), 1.0])
        elif mode == 2:
            r = normalize([t[0], sub(t[1], mul(t[0], t[2])), add(t[2], mul(t[0], t[1])), 1.0])
        else:
            r = normalize([t[0], t[1], t[2], 1.0])
    return normalize(quat_mul(quat_mul(pre, r), conj(post)))


def rotation_to_muscles(axes, q):
    pre, post, sign, lo, hi, mode = axes
    r = normalize(quat_mul(quat_mul(conj(pre), q), post))
    w = r[3] if r[3] != 0 else f32(1e-6)
    h = [div(r[0], w), div(r[1], w), div(r[2], w)]
    twist = add(1.0, mul(h[0], h[0]))
    if mode == 1:
        t = [h[0], div(sub(h[1], mul(h[0], h[2])), twist), div(add(h[2], mul(h[0], h[1])), twist)]
    elif mode == 2:
        t = [h[0], div(add(h[1], mul(h[0], h[2])), twist), div(sub(h[2], mul(h[0], h[1])), twist)]
    else:
        t = h
    angles = [mul(2.0, f32(math.atan(-t[i] if sign[i] < 0 else t[i]))) for i in range(3)]
    return [angle_to_muscle(angles[i], lo[i], hi[i]) for i in range(3)]


def muscle_goldens():
    """Joint frames (pre- and post-rotation, axis signs, limits, mode) and muscle triples."""
    rad = lambda d: mul(f32(d), DEG)
    frames = [
        (normalize([0.1, 0.2, 0.05, 1.0]), normalize([0.0, -0.3, 0.1, 1.0]), (1, -1, 1),
         (rad(-40), rad(-60), rad(-30)), (rad(40), rad(80), rad(30)), 0),
        (normalize([0.0, 0.0, 0.38268343, 0.9238795]), [0.0, 0.0, 0.0, 1.0], (-1, 1, 1),
         (rad(-90), rad(-20), rad(-45)), (rad(90), rad(60), rad(45)), 1),
        ([0.0, 0.0, 0.0, 1.0], normalize([0.2, 0.0, -0.1, 1.0]), (1, 1, -1),
         (rad(-60), rad(-50), rad(-70)), (rad(60), rad(30), rad(70)), 2),
        (normalize([0.05, -0.1, 0.2, 1.0]), normalize([-0.1, 0.1, 0.0, 1.0]), (1, 1, 1),
         (rad(-45), rad(-30), rad(-60)), (rad(45), rad(30), rad(60)), 3),
    ]
    muscles = [(0.0, 0.0, 0.0), (0.5, -0.25, 0.75), (-1.0, 1.0, -0.5), (0.3, 0.6, -0.9), (1.25, -0.1, 0.05)]
    rows = []
    for index, frame in enumerate(frames):
        pre, post, sign, lo, hi, mode = frame
        axes = ([f32(v) for v in pre], [f32(v) for v in post], sign, [f32(v) for v in lo], [f32(v) for v in hi], mode)
        for m in muscles:
            m = [f32(v) for v in m]
            q = muscles_to_rotation(axes, m)
            back = rotation_to_muscles(axes, q) if mode != 3 else [0.0, 0.0, 0.0]
            fl = lambda values: ', '.join(repr(f32(v)) + 'f' for v in values)
            rows.append('{{%s}, {%s}, {%s}, {%s}, {%s}, %d, {%s}, {%s}, {%s}},' % (
                fl(axes[0]), fl(axes[1]), fl(sign), fl(axes[3]), fl(axes[4]), mode, fl(m), fl(q), fl(back)))
    return rows


# --- blob layout ----------------------------------------------------------------------------------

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

    muscles = muscle_goldens()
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
        f.write('struct MuscleGolden { float pre[4], post[4], sign[3], lo[3], hi[3]; int mode; float m[3], q[4], back[3]; };\n')
        f.write('inline const MuscleGolden kMuscleGolden[] = {\n' + '\n'.join(muscles) + '\n};\n')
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
