"""Writes the generated BMP files of the Windows test into a directory: uncompressed,
bottom-up, 16 or 256 colours, sizes that exercise row padding, the smallest picture and
pictures whose intermediate data go through the library's temporary files. With a second
directory, the pictures that the tool reads itself go there too: PNG files of each colour
type (with tRNS and pHYs, 16-bit samples, full transparency, and some that are refused)
and 24-bit BMP files, one of a few colours and one of many.

    make_pictures.py BMP_DIR [OTHER_DIR]"""
import math
import random
import struct
import sys
import zlib

# name, width, height, bits, kind
PICTURES = [
    ("noise_1x1_8bit", 1, 1, 8, "noise"),
    ("noise_33x7_4bit", 33, 7, 4, "noise"),
    ("stripes_1001x40_4bit", 1001, 40, 4, "stripes"),
    ("noise_800x600_8bit", 800, 600, 8, "noise"),
    ("noise_640x400_4bit", 640, 400, 4, "noise"),
    ("blocks_1024x768_8bit", 1024, 768, 8, "blocks"),
    ("noise_3840x544_8bit", 3840, 544, 8, "noise"),
]


def pixel(kind, x, y, colours, rng):
    if kind == "noise":
        return rng.randrange(colours)
    if kind == "stripes":
        return (x // 3 + y) % colours
    return ((x // 16) * 7 + (y // 8) * 3) % colours


def bmp(width, height, bits, kind, seed):
    rng = random.Random(seed)
    colours = 1 << bits
    palette = b"".join(bytes((rng.randrange(256), rng.randrange(256), rng.randrange(256), 0))
                       for _ in range(colours))
    stride = (width * bits + 31) // 32 * 4
    rows = []
    for y in range(height):
        values = [pixel(kind, x, y, colours, rng) for x in range(width)]
        if bits == 4:
            values += [0] * (width % 2)
            row = bytes(values[i] << 4 | values[i + 1] for i in range(0, len(values), 2))
        else:
            row = bytes(values)
        rows.append(row + b"\0" * (stride - len(row)))
    pixels = b"".join(reversed(rows))
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(pixels), 2835, 2835,
                       colours, 0)
    return header + info + palette + pixels


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def png(width, height, depth, colour, rows, extra=b""):
    """`rows`: each line's bytes as stored, without the filter byte."""
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0)
    data = zlib.compress(b"".join(b"\0" + row for row in rows))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra + chunk(b"IDAT", data) +
            chunk(b"IEND", b""))


def packed(values, depth):
    """Values of `depth` bits, most significant first, as a row's bytes."""
    per_byte = 8 // depth
    values = values + [0] * (-len(values) % per_byte)
    return bytes(sum(v << (8 - depth * (k + 1)) for k, v in enumerate(values[i:i + per_byte]))
                 for i in range(0, len(values), per_byte))


def bmp24(width, height, colour_at):
    stride = (width * 3 + 3) // 4 * 4
    rows = []
    for y in range(height):
        row = b"".join(bytes(reversed(colour_at(x, y))) for x in range(width))
        rows.append(row + b"\0" * (stride - len(row)))
    pixels = b"".join(reversed(rows))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


def other_pictures():
    rng = random.Random(99)
    w, h = 37, 11
    palette = bytes(rng.randrange(256) for _ in range(3 * 12))
    indices = [[rng.randrange(12) for _ in range(w)] for _ in range(h)]
    greys = [[(x * 7 + y * 3) % 256 for x in range(w)] for y in range(h)]
    rgb = [[((x // 4) * 40 % 256, (y * 50) % 256, (x * y) % 3 * 100) for x in range(w)]
           for y in range(h)]
    yield "palette_4bit_trns_tall.png", png(
        w, h, 4, 3, [packed(r, 4) for r in indices],
        chunk(b"PLTE", palette) + chunk(b"tRNS", bytes([255, 0, 128])) +
        chunk(b"pHYs", struct.pack(">IIB", 2, 1, 0)))
    yield "palette_8bit_metres_tall.png", png(
        w, h, 8, 3, [bytes(r) for r in indices],
        chunk(b"PLTE", palette) + chunk(b"pHYs", struct.pack(">IIB", 5669, 2835, 1)))
    yield "grey_2bit.png", png(w, h, 2, 0, [packed([v >> 6 for v in r], 2) for r in greys])
    yield "grey_8bit_trns.png", png(w, h, 8, 0, [bytes(r) for r in greys],
                                    chunk(b"tRNS", struct.pack(">H", greys[0][0])))
    yield "grey_16bit.png", png(w, h, 16, 0,
                                [b"".join(struct.pack(">H", v * 256 + 3) for v in r) for r in greys])
    yield "rgb_8bit.png", png(w, h, 8, 2, [b"".join(bytes(c) for c in r) for r in rgb])
    yield "rgb_16bit_trns.png", png(
        w, h, 16, 2, [b"".join(struct.pack(">3H", *(v * 257 for v in c)) for c in r) for r in rgb],
        chunk(b"tRNS", struct.pack(">3H", *(v * 257 for v in rgb[0][0]))))
    yield "rgba_8bit.png", png(
        w, h, 8, 6, [b"".join(bytes(c) + bytes([0 if (x + y) % 5 == 0 else 255])
                              for x, c in enumerate(r)) for y, r in enumerate(rgb)])
    yield "refused_rgba_partial.png", png(
        w, h, 8, 6, [b"".join(bytes(c) + bytes([200]) for c in r) for r in rgb])
    yield "refused_index_beyond_plte.png", png(
        w, h, 4, 3, [packed([15] * w, 4) for _ in range(h)], chunk(b"PLTE", palette))
    # 8,192 x 8,192 RGBA pixels in some 260 KB: refused from its header, never decoded.
    deflate = zlib.compressobj(9)
    row = bytes(1 + 4 * 8192)
    idat = b"".join(deflate.compress(row) for _ in range(8192)) + deflate.flush()
    yield "refused_rgba_8192_past_the_limits.png", (
        b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 8192, 8192, 8, 6, 0, 0, 0)) +
        chunk(b"IDAT", idat) + chunk(b"IEND", b""))
    yield "rgb_24bit_few.bmp", bmp24(53, 17, lambda x, y: ((x // 8) * 30, (y // 4) * 60, 90))
    yield "rgb_24bit_photo.bmp", bmp24(160, 100, lambda x, y: (
        int(127 + 127 * math.sin(x / 17.0 + y / 29.0)),
        int(127 + 127 * math.sin(x / 11.0 - y / 23.0)),
        (x * y) // 61 % 256))


if __name__ == "__main__":
    for seed, (name, width, height, bits, kind) in enumerate(PICTURES):
        with open(f"{sys.argv[1]}/{name}.bmp", "wb") as f:
            f.write(bmp(width, height, bits, kind, seed))
    if len(sys.argv) > 2:
        for name, data in other_pictures():
            with open(f"{sys.argv[2]}/{name}", "wb") as f:
                f.write(data)
