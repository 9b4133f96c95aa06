#!/usr/bin/python3
"""Writes the BMP files of this folder and the PNG of the pixels each one shows.

Files named pillow_* are written by Pillow (Image.save). Files named made_* are laid out
here byte by byte, for the kinds no common writer at hand produces (16-bit pixels, bit
fields, OS/2 2.x headers, RLE4 with deltas); their reference PNG holds the pixels this
script put in, and --check says how far Pillow's reading is from them where Pillow reads
the kind (it widens fields of fewer than 8 bits by truncation, the script rounds; Pillow
9.4 misplaces the pixels of RLE4 absolute runs of odd length and of deltas). The
reference PNG of each pillow_* file, and imagemagick_*.png of ImageMagick's files in
tests/data, are Pillow's reading of them.

Run from anywhere: python3 make_files.py [--check]. The tests never run it; they read the
files it wrote.
"""
import os
import struct
import sys

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 23, 13

MANY = [((n * 53) % 256, (n * 97 + 40) % 256, (n * 151 + 7) % 256) for n in range(40)]
FEW = [((n * 61) % 256, (n * 23 + 200) % 256, (n * 131 + 90) % 256) for n in range(12)]


def index_at(x, y, count):
    if y == 4 and 3 <= x < 17:
        return 0  # a run of one colour, a gap for RLE deltas
    return (x // 3 + y * 2 + (x * y) % 5) % count


def pixels(colours):
    return [[colours[index_at(x, y, len(colours))] for x in range(W)] for y in range(H)]


def to_bits(level, bits):
    """An 8-bit level as a field of `bits` bits, rounded."""
    return (level * ((1 << bits) - 1) + 127) // 255


def from_bits(value, bits):
    """A field of `bits` bits as an 8-bit level, rounded."""
    top = (1 << bits) - 1
    return (value * 255 + top // 2) // top


def file_header(size, off_bits):
    return b"BM" + struct.pack("<IHHI", size, 0, 0, off_bits)


def info_header(info_size, width, height, bits, compression, size_image, clr_used, masks=()):
    head = struct.pack("<IiiHHIIiiII", info_size, width, height, 1, bits, compression,
                       size_image, 2835, 2835, clr_used, 0)
    if info_size == 40:
        return head
    rest = b"".join(struct.pack("<I", m) for m in masks)
    return (head + rest).ljust(info_size, b"\0")


def bmp(info, extra, data):
    off_bits = 14 + len(info) + len(extra)
    return file_header(off_bits + len(data), off_bits) + info + extra + data


def rows(pix, pack, bits, top_down=False):
    """Each row packed by pack(rgb-or-index) to `bits` bits a pixel, padded to 4 bytes."""
    out = b""
    order = range(H) if top_down else range(H - 1, -1, -1)
    for y in order:
        row = b"".join(pack(p) for p in pix[y])
        out += row + b"\0" * (-len(row) % 4)
    return out


def field_packer(masks, size):
    def pack(p):
        value = 0
        for level, mask in zip(p, masks):
            if mask == 0:
                continue
            shift = (mask & -mask).bit_length() - 1
            bits = (mask >> shift).bit_length()
            value |= to_bits(level, bits) << shift
        return value.to_bytes(size, "little")

    return pack


def shown(p, masks):
    """What a pixel of `masks` shows, as the script put it in."""
    out = []
    for level, mask in zip(p, masks):
        if mask == 0:
            out.append(0 if len(out) < 3 else 255)
            continue
        shift = (mask & -mask).bit_length() - 1
        bits = (mask >> shift).bit_length()
        out.append(from_bits(to_bits(level, bits), bits))
    return tuple(out)


def palette_table(colours, entries, size=4):
    table = b""
    for n in range(entries):
        r, g, b = colours[n] if n < len(colours) else (0, 0, 0)
        table += bytes([b, g, r]) + (b"\0" if size == 4 else b"")
    return table


def indices(count):
    return [[index_at(x, y, count) for x in range(W)] for y in range(H)]


def packed_indices(idx, bits, top_down=False):
    out = b""
    order = range(H) if top_down else range(H - 1, -1, -1)
    for y in order:
        value, have, row = 0, 0, b""
        for v in idx[y]:
            value = value << bits | v
            have += bits
            if have == 8:
                row += bytes([value])
                value, have = 0, 0
        if have:
            row += bytes([value << (8 - have)])
        out += row + b"\0" * (-len(row) % 4)
    return out


def rle4_segment(seg):
    """RLE4 codes of some pixels: runs of 3 or more, absolute runs of 3 or more, short runs."""
    out, x = b"", 0
    while x < len(seg):
        n = 1
        while x + n < len(seg) and n < 255 and seg[x + n] == seg[x]:
            n += 1
        if n >= 3:
            out += bytes([n, seg[x] * 17])
            x += n
            continue
        k = 1
        while x + k < len(seg) and k < 255 and not seg[x + k:x + k + 3] == [seg[x + k]] * 3:
            k += 1
        if k >= 3:
            data = bytes(seg[x + i] << 4 | (seg[x + i + 1] if i + 1 < k else 0)
                         for i in range(0, k, 2))
            out += bytes([0, k]) + data + b"\0" * (len(data) % 2)
        else:
            out += bytes([k, seg[x] << 4 | (seg[x + 1] if k == 2 else 0)])
        x += k
    return out


def rle4(idx):
    """RLE4 data, bottom line first, with a delta over the gap of line 4."""
    lines = []
    for y in range(H - 1, -1, -1):
        line = idx[y]
        if y == 4:
            lines.append(rle4_segment(line[:3]) + bytes([0, 2, 14, 0]) + rle4_segment(line[17:]))
        else:
            lines.append(rle4_segment(line))
    return b"\0\0".join(lines) + bytes([0, 1])


def save_png(name, pix):
    mode = "RGBA" if len(pix[0][0]) == 4 else "RGB"
    image = Image.new(mode, (W, H))
    image.putdata([p for row in pix for p in row])
    image.save(os.path.join(HERE, name + ".png"))


def write(name, data):
    with open(os.path.join(HERE, name + ".bmp"), "wb") as f:
        f.write(data)


def pillow_reads(name):
    try:
        with Image.open(os.path.join(HERE, name + ".bmp")) as image:
            image.load()
            return image.convert("RGBA")
    except Exception:  # noqa: BLE001 - any reason Pillow cannot read it
        return None


def reference_from_pillow(name):
    image = pillow_reads(name)
    image.save(os.path.join(HERE, name + ".png"))


def made(name, data, pix, check):
    """A file laid out here, its reference the pixels put in; Pillow checks it if it can."""
    write(name, data)
    save_png(name, pix)
    image = pillow_reads(name)
    if check and image is not None:
        want = [p if len(p) == 4 else p + (255,) for row in pix for p in row]
        got = list(image.getdata())
        # Pillow widens fields of fewer than 8 bits by truncation, the script rounds.
        worst = max(abs(a - b) for g, w in zip(got, want) for a, b in zip(g[:3], w[:3]))
        print("%-36s Pillow reads it, off by at most %d" % (name, worst))
    elif check:
        print("%-36s Pillow does not read it" % name)


def main(check):
    many, few = pixels(MANY), pixels(FEW)

    # Pillow's own files.
    for name, mode, pix in (("pillow_23x13_24bit", "RGB", few),
                            ("pillow_23x13_32bit_bgra", "RGBA",
                             [[p + ((0 if (x + y) % 7 == 0 else 255),) for x, p in enumerate(row)]
                              for y, row in enumerate(many)])):
        image = Image.new(mode, (W, H))
        image.putdata([p for row in pix for p in row])
        image.save(os.path.join(HERE, name + ".bmp"))
        reference_from_pillow(name)
    grey = Image.new("L", (W, H))
    grey.putdata([(x * 11 + y * 7) % 256 for y in range(H) for x in range(W)])
    grey.convert("1").save(os.path.join(HERE, "pillow_23x13_1bit.bmp"))
    reference_from_pillow("pillow_23x13_1bit")

    # References of ImageMagick's files elsewhere in tests/data.
    for name in ("rose_70x46_rle8", "logo_64x48_1bit"):
        with Image.open(os.path.join(HERE, "..", name + ".bmp")) as image:
            image.convert("RGBA").save(os.path.join(HERE, "imagemagick_" + name + ".png"))

    # 16 bits.
    m555 = (0x7C00, 0x03E0, 0x001F)
    m565 = (0xF800, 0x07E0, 0x001F)
    made("made_23x13_16bit_555", bmp(info_header(40, W, H, 16, 0, 0, 0), b"",
                                     rows(many, field_packer(m555, 2), 16)),
         [[shown(p, m555) for p in row] for row in many], check)
    made("made_23x13_16bit_565", bmp(info_header(40, W, H, 16, 3, 0, 0),
                                     b"".join(struct.pack("<I", m) for m in m565),
                                     rows(many, field_packer(m565, 2), 16)),
         [[shown(p, m565) for p in row] for row in many], check)
    made("made_23x13_16bit_565_v5_top_down",
         bmp(info_header(124, W, -H, 16, 3, 0, 0, m565 + (0,)), b"",
             rows(many, field_packer(m565, 2), 16, top_down=True)),
         [[shown(p, m565) for p in row] for row in many], check)
    m1555 = (0x7C00, 0x03E0, 0x001F, 0x8000)
    alpha16 = [[p + ((0 if (x * y) % 9 == 4 else 255),) for x, p in enumerate(row)]
               for y, row in enumerate(many)]
    made("made_23x13_16bit_1555_v5",
         bmp(info_header(124, W, H, 16, 3, 0, 0, m1555), b"",
             rows(alpha16, field_packer(m1555, 2), 16)),
         [[shown(p, m1555) for p in row] for row in alpha16], check)

    # 32 bits with other masks.
    mrgb = (0x000000FF, 0x0000FF00, 0x00FF0000)
    made("made_23x13_32bit_rgb_masks",
         bmp(info_header(40, W, H, 32, 3, 0, 0), b"".join(struct.pack("<I", m) for m in mrgb),
             rows(few, field_packer(mrgb, 4), 32)),
         [[shown(p, mrgb) for p in row] for row in few], check)
    m10 = (0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000)
    opaque10 = [[p + (255,) for p in row] for row in many]
    made("made_23x13_32bit_10bit_v4",
         bmp(info_header(108, W, H, 32, 3, 0, 0, m10), b"",
             rows(opaque10, field_packer(m10, 4), 32)),
         [[shown(p, m10) for p in row] for row in opaque10], check)
    mbgra = (0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    alpha32 = [[p + ((0 if (x + 2 * y) % 11 == 0 else 255),) for x, p in enumerate(row)]
               for y, row in enumerate(many)]
    made("made_23x13_32bit_alpha_v5",
         bmp(info_header(124, W, H, 32, 3, 0, 0, mbgra), b"",
             rows(alpha32, field_packer(mbgra, 4), 32)),
         [[shown(p, mbgra) for p in row] for row in alpha32], check)
    half = [[p + ((128 if (x, y) == (5, 2) else 255),) for x, p in enumerate(row)]
            for y, row in enumerate(many)]
    write("made_23x13_32bit_partial_alpha_v5",
          bmp(info_header(124, W, H, 32, 3, 0, 0, mbgra), b"",
              rows(half, field_packer(mbgra, 4), 32)))

    # OS/2 headers.
    idx8, idx4 = indices(len(MANY)), indices(len(FEW))
    made("made_23x13_os2v2_64_8bit",
         bmp(info_header(64, W, H, 8, 0, 0, len(MANY)), palette_table(MANY, len(MANY)),
             packed_indices(idx8, 8)),
         many, check)
    made("made_23x13_os2v2_16_4bit",
         bmp(struct.pack("<IIIHH", 16, W, H, 1, 4), palette_table(FEW, 16),
             packed_indices(idx4, 4)),
         few, check)
    core = struct.pack("<IHHHH", 12, W, H, 1, 24)
    made("made_23x13_os2v1_24bit", bmp(core, b"", rows(few, lambda p: bytes(p[::-1]), 24)), few,
         check)
    write("made_23x13_os2v2_huffman",
          bmp(info_header(64, W, H, 1, 3, 0, 2), palette_table(FEW, 2), b"\0" * 64))

    # RLE4 with a delta.
    data = rle4(idx4)
    made("made_23x13_rle4",
         bmp(info_header(40, W, H, 4, 2, len(data), 16), palette_table(FEW, 16), data), few,
         check)

    # A 16-bit picture of more than 256 colours, for --colours.
    wide = [[(x * 6, y * 8, (x * y) % 256) for x in range(40)] for y in range(30)]
    data = b""
    for y in range(29, -1, -1):
        data += b"".join(field_packer(m565, 2)(p) for p in wide[y])
    write("made_40x30_16bit_565_many",
          bmp(info_header(40, 40, 30, 16, 3, 0, 0), b"".join(struct.pack("<I", m) for m in m565),
              data))


if __name__ == "__main__":
    main("--check" in sys.argv)
