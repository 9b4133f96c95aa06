"""Compares two pictures that libimagequant reduced to at most N colours, one from each
build, as BMP files decoded from their MAG files: the same size and depth, at most N
colours each and about as many in both, and pixels that differ little on average.

The two builds run the same libimagequant source with the same settings, but its gamma
tables and its palette's levels come from pow() and powf(), which the C libraries of the
two systems round differently in the last bit for some arguments: a few palette entries
then move by a level, and dithering spreads the difference over many pixels. Where the
bytes differ, this says whether the pictures are still the same reduction.

    compare_reduced.py LINUX.bmp WINDOWS.bmp N"""
import struct
import sys

# At most this part of N colours more or fewer, and this mean difference of a level (of
# 255) between the two pictures' pixels. A 256-colour reduction differs from the 16-colour
# one of the same picture by some 25 levels; a swap of red and blue by far more.
COLOUR_SLACK = 0.02
MEAN_DIFFERENCE = 8.0


def pixels(path):
    data = open(path, "rb").read()
    offset, = struct.unpack_from("<I", data, 10)
    header, width, height, _, bits = struct.unpack_from("<IiiHH", data, 14)
    entries = struct.unpack_from("<I", data, 46)[0] or (1 << bits)
    palette = [tuple(data[14 + header + 4 * i + k] for k in (2, 1, 0)) for i in range(entries)]
    stride = (width * bits + 31) // 32 * 4
    out = []
    for y in range(abs(height)):
        row = data[offset + (abs(height) - 1 - y) * stride:]
        for x in range(width):
            index = row[x] if bits == 8 else (row[x // 2] >> (0 if x % 2 else 4)) & 15
            out.append(palette[index])
    return (width, abs(height), bits), out


def main():
    (shape_a, a), (shape_b, b) = pixels(sys.argv[1]), pixels(sys.argv[2])
    most = int(sys.argv[3])
    colours_a, colours_b = len(set(a)), len(set(b))
    facts = f"{shape_a} {colours_a} colours, {shape_b} {colours_b} colours"
    if shape_a != shape_b:
        sys.exit(f"other pictures: {facts}")
    difference = sum(abs(p - q) for u, v in zip(a, b) for p, q in zip(u, v)) / (3 * len(a))
    facts += f", mean difference {difference:.2f}"
    if max(colours_a, colours_b) > most or abs(colours_a - colours_b) > COLOUR_SLACK * most:
        sys.exit(f"other colours: {facts}")
    if difference > MEAN_DIFFERENCE:
        sys.exit(f"other pixels: {facts}")
    print(facts)


if __name__ == "__main__":
    main()
