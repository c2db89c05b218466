#!/usr/bin/env python3
"""Builds the cross-check table of VeltoEngine.Mathf from an independent float32 emulation.

Every single-precision step is emulated by computing in double precision and rounding to the
nearest float32 (struct's 'f' packing). For one addition, subtraction, multiplication,
division or square root this is the correctly rounded float32 result, because a double
holds more than twice a float's precision. Functions the helpers take from the platform's
double-precision library (sin, cos, tan, atan2, pow, log) use python's math module, which
calls the same C library. Rounding to integers uses python's own round() (halves to even),
independent of the C++ algorithm.

Run:  python3 tools/mathf_crosscheck.py > tests/Managed/Engine/MathfCrossCheckTable.inc
"""
import math
import struct

INF = float("inf")
NAN = float("nan")
INT_MAX = 2**31 - 1
INT_MIN = -(2**31)


def f32(x):
    """x rounded to the nearest float32 (overflow gives a signed infinity)."""
    if math.isnan(x) or math.isinf(x):
        return x
    try:
        return struct.unpack("<f", struct.pack("<f", x))[0]
    except OverflowError:
        return math.copysign(INF, x)


def add(a, b):
    return f32(a + b)


def sub(a, b):
    return f32(a - b)


def mul(a, b):
    return f32(a * b)


def div(a, b):
    if b == 0.0:
        if a == 0.0 or math.isnan(a):
            return NAN
        return math.copysign(INF, a) * math.copysign(1.0, b)
    return f32(a / b)


def lib(fn, *args):
    """A double-precision library function with C's answers where python raises."""
    try:
        return f32(fn(*args))
    except OverflowError:
        return INF
    except ValueError:
        if fn is math.log and args[0] == 0.0:
            return -INF
        return NAN


def clamp_unit(v):
    if v < 0.0:
        return 0.0
    if v > 1.0:
        return 1.0
    return v


def saturate(d):
    if math.isnan(d):
        return 0
    if d >= INT_MAX:
        return INT_MAX
    if d <= INT_MIN:
        return INT_MIN
    return int(d)


def round_even(x):
    """Nearest integer, halves to even (python's round on the double); a zero result is +0
    from x >= 0 and -0 from x < 0, as the helper's two branches give it."""
    if math.isnan(x) or math.isinf(x):
        return x
    r = float(round(x))
    return (0.0 if x >= 0.0 else -0.0) if r == 0.0 else r


def floor_f(a):
    if not math.isfinite(a):
        return a
    r = float(math.floor(a))
    return math.copysign(0.0, a) if r == 0.0 else r


def ceil_f(a):
    if not math.isfinite(a):
        return a
    r = float(math.ceil(a))
    return math.copysign(0.0, a) if r == 0.0 else r


FLOOR_VALUE = f32(1.17549435e-38)


def nearly_equal(a, b):
    larger = abs(a) if abs(a) > abs(b) else abs(b)
    relative = mul(larger, f32(1e-6))
    floor = mul(FLOOR_VALUE, 8.0)
    tolerance = relative if relative > floor else floor
    return abs(sub(b, a)) < tolerance


def smooth_approach(current, target, velocity, smooth_time, max_speed, delta_time):
    c = f32
    smooth_time = smooth_time if math.isnan(smooth_time) else max(c(0.0001), smooth_time)
    omega = div(2.0, smooth_time)
    x = mul(omega, delta_time)
    k48, k235 = c(0.48), c(0.235)
    decay = div(1.0, add(add(add(x, 1.0), mul(x, mul(x, k48))), mul(x, mul(x, mul(x, k235)))))
    change = sub(current, target)
    max_change = mul(max_speed, smooth_time)
    if change > max_change:
        change = max_change
    elif change < -max_change:
        change = -max_change
    limited_target = sub(current, change)
    temp = mul(add(mul(omega, change), velocity), delta_time)
    output = add(limited_target, mul(decay, add(change, temp)))
    if (sub(target, current) > 0.0) == (output > target):
        output = target
        velocity = div(sub(target, target), delta_time)
    else:
        velocity = mul(decay, sub(velocity, mul(omega, temp)))
    return output, velocity


def gamma_to_linear(v):
    if v <= f32(0.04045):
        return div(v, f32(12.92))
    if v < 1.0:
        return lib(math.pow, div(add(v, f32(0.055)), f32(1.055)), f32(2.4))
    if v == 1.0:
        return 1.0
    return lib(math.pow, v, f32(2.2))


SCALARS = [0.0, -0.0, 0.5, -0.5, 1.0, -1.0, 1.5, -1.5, 2.5, -2.5, 3.5, 0.49999997, 0.1, -0.1, 0.3, 0.7, 0.999,
           1e-7, -1e-7, 3.14159265, -3.14159265, 6.2831855, 10.25, -7.75, 123.456, -987.654, 1e5, 8388607.5,
           16777217.0, 1e10, -1e10, 3e38, INF, -INF, NAN]
PAIRS = [(0.0, 1.0), (1.0, 0.0), (-1.0, 1.0), (2.0, 8.0), (0.5, 0.25), (3.0, 3.0), (1e-3, 7.0), (-5.0, -2.0),
         (100.0, 0.001), (1e30, 1e-30), (0.0, 0.0), (-0.0, 0.0), (2.0, -3.0), (-8.0, 1.0 / 3.0), (10.0, 10.0),
         (NAN, 1.0), (1.0, NAN), (INF, 2.0), (7.5, 2.5), (-7.5, 2.5), (1.0, 1.0000009), (1.0, 1.000002),
         (0.0, 9e-38), (0.0, 1e-37), (1e6, 1e6 + 0.5), (-3.0, 4.0)]
TRIPLES = [(0.0, 10.0, 0.5), (0.0, 10.0, -1.0), (0.0, 10.0, 2.0), (3.0, 3.0, 7.0), (0.0, 10.0, 15.0),
           (-2.0, 6.0, 0.3), (5.0, 10.0, 0.0), (20.0, 10.0, 0.0), (1.0, -1.0, NAN), (0.1, 0.7, 0.25),
           (1e-3, 1e3, 0.999), (-0.0, 1.0, 0.0)]
SMOOTH = [(0.0, 10.0, 0.0, 0.3, INF, 0.016), (0.0, 10.0, 0.0, 0.00001, INF, 0.016),
          (0.0, 10.0, 0.0, 0.0001, INF, 0.016), (5.0, 5.0, 0.0, 0.2, INF, 0.02), (0.0, 10.0, 0.0, 0.3, 0.0, 0.016),
          (9.99, 10.0, 4.0, 0.1, INF, 0.05), (0.0, -3.0, -1.0, 0.5, 2.0, 0.033), (1.0, 2.0, 0.5, 1.0, 10.0, 0.0),
          (100.0, 0.0, 0.0, 2.0, 50.0, 0.1), (0.0, 1.0, 20.0, 0.1, INF, 0.1)]


def lit(x):
    if math.isnan(x):
        return "kNaN"
    if math.isinf(x):
        return "kInf" if x > 0 else "-kInf"
    return float.hex(x) + "f"


def rows():
    out = []
    s = [f32(v) for v in SCALARS]
    p = [(f32(a), f32(b)) for a, b in PAIRS]
    t = [tuple(f32(v) for v in row) for row in TRIPLES]

    def unary(name, value):
        for a in s:
            out.append((name, (a,), value(a)))

    unary("Sin", lambda a: lib(math.sin, a))
    unary("Cos", lambda a: lib(math.cos, a))
    unary("Tan", lambda a: lib(math.tan, a))
    unary("Log", lambda a: lib(math.log, a))
    unary("Sqrt", lambda a: lib(math.sqrt, a))
    unary("Floor", floor_f)
    unary("Ceil", ceil_f)
    unary("Round", lambda a: f32(round_even(a)))
    unary("RoundToInt", lambda a: saturate(round_even(a)))
    unary("CeilToInt", lambda a: saturate(ceil_f(a)))
    unary("FloorToInt", lambda a: saturate(floor_f(a)))
    unary("Sign", lambda a: 1.0 if a >= 0.0 else -1.0)
    unary("ClampUnit", clamp_unit)
    unary("GammaToLinearSpace", gamma_to_linear)
    for a, b in p:
        out.append(("Atan2", (a, b), lib(math.atan2, a, b)))
        out.append(("Pow", (a, b), lib(math.pow, a, b)))
        try:
            q = math.log(a) / math.log(b)
        except (ValueError, ZeroDivisionError):
            q = None
        if q is not None:
            out.append(("LogBase", (a, b), f32(0.0 if q == 0.0 else q)))
        out.append(("WrapToLength", (a, b), sub(a, mul(floor_f(div(a, b)), b))))
        out.append(("NearlyEqual", (a, b), 1 if nearly_equal(a, b) else 0))
        out.append(("Min", (a, b), a if a < b else b))
        out.append(("Max", (a, b), a if a > b else b))
    for a, b, v in t:
        out.append(("Lerp", (a, b, v), add(mul(sub(b, a), clamp_unit(v)), a)))
        out.append(("InverseLerp", (a, b, v), 0.0 if a == b else clamp_unit(div(sub(v, a), sub(b, a)))))
        out.append(("Clamp", (v, a, b), a if v < a else (b if v > b else v)))
    for row in SMOOTH:
        args = tuple(f32(v) for v in row)
        output, velocity = smooth_approach(*args)
        out.append(("SmoothApproach", args, output, velocity))
    return out


def main():
    print("// Generated by tools/mathf_crosscheck.py from a float32 emulation in python3; do not edit.")
    print("// {function, arguments (unused ones 0), expected result (a bool or int as a float),")
    print("//  expected velocity (SmoothApproach only)}.")
    print("struct MathfCase {")
    print("  const char* function;")
    print("  float a, b, c, d, e, f;")
    print("  double expected;")
    print("  float velocity;")
    print("};")
    print("static const MathfCase kMathfCases[] = {")
    for row in rows():
        name, args, expected = row[0], row[1], row[2]
        velocity = row[3] if len(row) > 3 else 0.0
        padded = list(args) + [0.0] * (6 - len(args))
        value = (lit(expected)[:-1] if math.isfinite(expected) else lit(expected)) \
            if isinstance(expected, float) else str(expected)
        print(f"    {{\"{name}\", {', '.join(lit(v) for v in padded)}, {value}, {lit(velocity)}}},")
    print("};")


if __name__ == "__main__":
    main()
