"""Makes a Windows icon (.ico) of the sizes Explorer and the console show, 16 to 48
pixels, from the desktop converter's 48-pixel picture: 32-bit bitmaps with alpha, which
every Windows since XP reads (PNG entries need Vista).

    make_icon.py PICTURE.png ICON.ico
"""

import sys

from PIL import Image

SIZES = [(16, 16), (24, 24), (32, 32), (48, 48)]


def main(source: str, target: str) -> int:
    with Image.open(source) as picture:
        picture.convert("RGBA").save(target, format="ICO", sizes=SIZES, bitmap_format="bmp")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
