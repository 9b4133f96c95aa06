"""Prints what a PNG file written by korumi holds, one fact a line, so that two writers'
files can be compared whatever their compression: IHDR, every chunk but the image data
with its content (PLTE entries, pHYs numbers, ...), and a digest of the pixel rows once
their filters are undone (non-interlaced files, as korumi writes them).

    png_summary.py FILE"""
import hashlib
import struct
import sys
import zlib


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def rows(data, width, height, bits_per_pixel):
    """The scanlines of `data` (inflated IDAT), unfiltered."""
    stride = (width * bits_per_pixel + 7) // 8
    step = max(1, bits_per_pixel // 8)
    previous = bytearray(stride)
    out = []
    at = 0
    for _ in range(height):
        kind = data[at]
        line = bytearray(data[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up = previous[i]
            corner = previous[i - step] if i >= step else 0
            line[i] = (line[i] + (0, left, up, (left + up) // 2, paeth(left, up, corner))[kind]) & 255
        out.append(bytes(line))
        previous = line
    return out


def summary(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "no PNG signature"
    at = 8
    idat = b""
    facts = []
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            facts.append(f"IHDR {width} x {height}, depth {depth}, colour type {colour}, "
                         f"interlace {interlace}")
        elif kind == b"pHYs":
            facts.append("pHYs %d %d unit %d" % struct.unpack(">IIB", body))
        elif kind == b"IDAT":
            idat += body
        elif kind != b"IEND":
            facts.append(f"{kind.decode()} {body.hex()}")
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    pixels = b"".join(rows(zlib.decompress(idat), width, height, depth * channels))
    facts.append("pixels " + hashlib.sha256(pixels).hexdigest())
    return facts


if __name__ == "__main__":
    print("\n".join(summary(sys.argv[1])))
