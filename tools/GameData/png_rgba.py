"""8-bit RGBA images read from and written to PNG with the standard library only.

Writing uses fixed settings (filter 0 on every row, zlib level 9, no ancillary chunks), so the
same pixels always give the same bytes.
"""

import functools
import struct
import zlib


class Image:
    def __init__(self, width, height, pixels=None):
        self.width, self.height = width, height
        self.pixels = bytearray(pixels) if pixels is not None else bytearray(width * height * 4)

    def get(self, x, y):
        i = (y * self.width + x) * 4
        return tuple(self.pixels[i:i + 4])

    def put(self, x, y, rgba):
        i = (y * self.width + x) * 4
        self.pixels[i:i + 4] = bytes(rgba)

    def blit(self, source, x, y):
        """Copies the source's pixels unchanged with its top-left corner at (x, y)."""
        row = source.width * 4
        for sy in range(source.height):
            d = ((y + sy) * self.width + x) * 4
            self.pixels[d:d + row] = source.pixels[sy * row:(sy + 1) * row]

    def crop(self, x, y, w, h):
        out = Image(w, h)
        for sy in range(h):
            s = ((y + sy) * self.width + x) * 4
            out.pixels[sy * w * 4:(sy + 1) * w * 4] = self.pixels[s:s + w * 4]
        return out


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


@functools.lru_cache(maxsize=None)
def _byte_masks(length):
    return int.from_bytes(b"\x7f" * length, "little"), int.from_bytes(b"\x80" * length, "little")


def _add_bytes(a, b):
    """a + b byte by byte, modulo 256, on whole rows at once: the low seven bits of each byte are
    added without a carry out of the byte, the top bit is the XOR of both top bits and that carry."""
    low, high = _byte_masks(len(a))
    x, y = int.from_bytes(a, "little"), int.from_bytes(b, "little")
    return bytearray((((x & low) + (y & low)) ^ ((x ^ y) & high)).to_bytes(len(a), "little"))


def _unfilter(kind, line, previous, channels):
    """The row's bytes with its PNG filter undone, given the row above unfiltered."""
    if kind == 0:
        return line
    if kind == 2:
        return _add_bytes(line, previous)
    if kind == 1:
        for i in range(channels, len(line)):
            line[i] = (line[i] + line[i - channels]) & 255
        return line
    for i in range(len(line)):
        left = line[i - channels] if i >= channels else 0
        up = previous[i]
        corner = previous[i - channels] if i >= channels else 0
        if kind == 3:
            line[i] = (line[i] + ((left + up) >> 1)) & 255
        elif kind == 4:
            line[i] = (line[i] + _paeth(left, up, corner)) & 255
    return line


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG file")
    pos, idat, header = 8, [], None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = header
    channels = {6: 4, 2: 3}.get(colour)
    if depth != 8 or channels is None or interlace != 0:
        raise ValueError(f"{path}: only 8-bit RGB or RGBA PNG files without interlacing are read")
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    out = bytearray()
    previous = bytearray(stride)
    pos = 0
    for _ in range(height):
        previous = _unfilter(raw[pos], bytearray(raw[pos + 1:pos + 1 + stride]), previous, channels)
        out += previous
        pos += 1 + stride
    if channels == 3:
        rgba = bytearray(b"\xff" * (width * height * 4))
        for c in range(3):
            rgba[c::4] = out[c::3]
        out = rgba
    return Image(width, height, out)


def _chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def write(path, image):
    row = image.width * 4
    raw = b"".join(b"\x00" + bytes(image.pixels[y * row:(y + 1) * row]) for y in range(image.height))
    data = (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", struct.pack(">IIBBBBB", image.width, image.height, 8, 6, 0, 0, 0)) +
            _chunk(b"IDAT", zlib.compress(raw, 9)) + _chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(data)


def luminance(colour):
    """The relative luminance of an sRGB colour (0-255 channels; an alpha after them is ignored)."""
    def channel(c):
        c = c / 255
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(c) for c in colour[:3])
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    """The contrast ratio of two colours: the lighter's luminance over the darker's, 0.05 added to each."""
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)
