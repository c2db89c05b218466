#!/usr/bin/env python3
"""Cross-checks the mesh codec's bit packing against an independent python3 packer.

The python packer lays values into one bit string, value i at string bits i*b .. i*b+b-1,
string bit k being bit k%8 of byte k//8 (bit 0 first, the least significant bit of a value
first), and quantises floats with the codec's single-precision rule. Every case is packed by
both; the bytes, bit sizes, starts and ranges must agree, and python's unpacking of the probe's
bytes must give back python's own codes.

Run:  python3 tests/tools/mesh_bitpack_crosscheck.py <path to velto_bitpack_probe>
"""
import math
import random
import struct
import subprocess
import sys


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def f32_bits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def pack_codes(codes, bits):
    out = bytearray((len(codes) * bits + 7) // 8)
    position = 0
    for code in codes:
        for k in range(bits):
            if (code >> k) & 1:
                out[position >> 3] |= 1 << (position & 7)
            position += 1
    return bytes(out)


def unpack_codes(data, count, bits):
    codes = []
    position = 0
    for _ in range(count):
        code = 0
        for k in range(bits):
            if (data[position >> 3] >> (position & 7)) & 1:
                code |= 1 << k
            position += 1
        codes.append(code)
    return codes


def pack_ints(values):
    high = max(values) if values else 0
    bits = high.bit_length()
    return bits, pack_codes(values, bits)


def pack_floats(values, bits, adjust):
    low, high = math.inf, -math.inf
    for v in values:
        low = min(low, v)
        high = max(high, v)
    value_range = f32(high - low) if values else -math.inf
    if value_range > 0 and adjust:
        bits += math.ceil(math.log2(value_range))
    bits = max(0, min(32, bits))
    if low == high:
        bits = 0
    start = low
    codes = []
    if bits:
        scale = f32(1.0 / value_range) if value_range > 0 else 0.0
        max_code = (1 << bits) - 1
        for v in values:
            x = min(max(f32(f32(v - start) * scale), 0.0), 1.0)
            scaled = f32(f32(f32(max_code) * x) + 0.5)
            codes.append(max_code if scaled >= 4294967296.0 else min(int(scaled), max_code))
    return bits, start, value_range, codes, pack_codes(codes, bits)


def cases(rng):
    ints = [[], [0], [0, 0, 0], [1, 0, 1], [255, 1], [256, 3], [5, 2, 7], [0xFFFFFFFF, 1], [0x7FFFFFFF]]
    for _ in range(40):
        width = rng.randint(1, 32)
        ints.append([rng.getrandbits(width) for _ in range(rng.randint(1, 50))])
    floats = [
        ([0.0, 0.5, 1.0], 16, True, 1),
        ([0.0, 0.125, 0.25], 16, True, 1),
        ([0.0, 333.0, 1000.0], 16, True, 1),
        ([3.0, 3.0], 8, False, 1),
        ([-1.0, 1.0, 0.25, -0.75], 8, False, 2),
        ([0.0, 1e12], 16, True, 1),
        ([-5.5, 2.25, 7.0, 0.1, 0.2, 0.3], 20, False, 3),
        ([0.0, 1.0], 32, False, 1),
    ]
    for _ in range(40):
        components = rng.choice([1, 2, 3, 4])
        count = rng.randint(1, 30) * components
        spread = rng.choice([0.25, 1.0, 10.0, 1000.0])
        values = [f32(rng.uniform(-spread, spread)) for _ in range(count)]
        floats.append((values, rng.randint(0, 24), rng.random() < 0.5, components))
    return ints, floats


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    ints, floats = cases(random.Random(20261217))
    requests = []
    for values in ints:
        requests.append("ints " + " ".join(str(v) for v in values))
    for values, bits, adjust, components in floats:
        requests.append("floats %d %d %d %s" % (bits, 1 if adjust else 0, components,
                                               " ".join("%08x" % f32_bits(v) for v in values)))
    result = subprocess.run([sys.argv[1]], input="\n".join(requests) + "\n", capture_output=True, text=True,
                            check=True)
    answers = result.stdout.splitlines()
    if len(answers) != len(requests):
        print("probe answered %d of %d requests" % (len(answers), len(requests)))
        return 1
    failures = 0
    for values, answer in zip(ints, answers[:len(ints)]):
        bits, data = pack_ints(values)
        got_bits, got_hex = answer.split()
        got = bytes.fromhex("" if got_hex == "-" else got_hex)
        if int(got_bits) != bits or got != data or unpack_codes(got, len(values), bits) != values:
            failures += 1
            print("ints %s: python %d %s, codec %s" % (values, bits, data.hex(), answer))
    for (values, bits, adjust, _), answer in zip(floats, answers[len(ints):]):
        want_bits, start, value_range, codes, data = pack_floats(values, bits, adjust)
        got_bits, got_start, got_range, got_hex = answer.split()
        got = bytes.fromhex("" if got_hex == "-" else got_hex)
        same = (int(got_bits) == want_bits and int(got_start, 16) == f32_bits(start) and
                int(got_range, 16) == f32_bits(value_range) and got == data and
                unpack_codes(got, len(codes), want_bits) == codes)
        if not same:
            failures += 1
            print("floats bits=%d adjust=%s %s: python %d %s, codec %s" % (bits, adjust, values[:6], want_bits,
                                                                          data.hex(), answer))
    print("%d cases, %d mismatches" % (len(requests), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
