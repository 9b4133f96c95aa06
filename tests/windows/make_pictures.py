"""Writes the generated BMP files of the Windows test into a directory: uncompressed,
bottom-up, 16 or 256 colours, sizes that exercise row padding, the smallest picture and
pictures whose intermediate data go through the library's temporary files."""
import random
import struct
import sys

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


if __name__ == "__main__":
    for seed, (name, width, height, bits, kind) in enumerate(PICTURES):
        with open(f"{sys.argv[1]}/{name}.bmp", "wb") as f:
            f.write(bmp(width, height, bits, kind, seed))
