"""MAG pictures in Pillow: importing this module registers the format "MAG".

    import korumi.pillow
    from PIL import Image
    im = Image.open("old.mag")        # mode "P", the MAG palette, the texts in im.info
    im.save("old.png")
    Image.open("drawing.png").save("new.mag", user="TARO", comment="from Python")

Opening reads the header only (size, palette, texts); the picture is decoded on load().
im.info holds "machine", "user" and "comment", and for a 200-line picture (pixels twice
as tall as wide) "aspect" (2, 1) and "dpi" (144, 72), as Pillow reads the PNG files of
``korumi topng``.

Saving takes images of mode "P", "L", "1", "RGB" and "RGBA" ("LA" and "PA" through RGBA)
and indexes them as ``korumi tomag`` indexes PNG files: an image of more than 256 colours
is refused unless ``colours=16`` or ``colours=256`` reduces it (through libimagequant:
a module built with it is under the GPL-3.0-or-later). Keywords: machine, user, comment,
exact_levels, two_hundred_lines, background, colours, dither.

A refused save raises korumi.Error before anything is written. Pillow removes a file it
created for the save, but it empties an existing file of the same name before the
plugin runs: save to a buffer (io.BytesIO) first when an old file must survive a refusal.
"""

import warnings

from PIL import Image, ImageFile, ImagePalette

from . import _korumi
from ._error import Error, ErrorCode

FORMAT = "MAG"
MAGIC = b"MAKI02  "
# How much of a file open() reads at a time until the header and the palette are in.
_HEADER_BLOCK = 64 * 1024
# The shape of a 200-line picture's pixels, as topng writes it and Pillow reads it.
_TALL_ASPECT = (2, 1)
_TALL_DPI = (144, 72)


def _accept(prefix):
    return prefix[: len(MAGIC)] == MAGIC


def _set_mode(image, mode):
    # Pillow 10.1 made mode a property of _mode.
    if isinstance(getattr(type(image), "mode", None), property):
        image._mode = mode
    else:
        image.mode = mode


class MagImageFile(ImageFile.ImageFile):
    format = FORMAT
    format_description = "MAG (MAKI02) picture"

    def _open(self):
        facts = self._read_header()
        if not facts["decodable"]:
            # A header the decoder refuses (a picture larger than the format holds, say)
            # is refused here, before a buffer is made for it.
            raise Error(facts["reason"], facts["code"])
        self._size = (facts["width"], facts["height"])
        _set_mode(self, "P")
        flat = bytes(level for entry in facts["palette"] for level in entry)
        self.palette = ImagePalette.raw("RGB", flat)
        for key in ("machine", "user", "comment"):
            self.info[key] = facts[key]
        if facts["two_hundred_lines"]:
            self.info["aspect"] = _TALL_ASPECT
            self.info["dpi"] = _TALL_DPI
        self.tile = [(FORMAT, (0, 0) + self.size, 0, None)]

    def _read_header(self):
        """The header's facts, with the palette, from as much of the file as they need."""
        self.fp.seek(0)
        head = b""
        while True:
            block = self.fp.read(_HEADER_BLOCK)
            head += block
            try:
                facts = _korumi.info(head)
            except Error as e:
                cut = e.code in (ErrorCode.NO_COMMENT_END, ErrorCode.SHORT_MAG_HEADER)
                if cut and block:
                    continue
                raise
            if "palette" in facts or not block or not facts["decodable"]:
                if facts["decodable"] and "palette" not in facts:
                    raise Error("the file ends before its palette", ErrorCode.INCONSISTENT_MAG)
                return facts


class MagDecoder(ImageFile.PyDecoder):
    """The whole file through the library's decoder, on load()."""

    _pulls_fd = True

    def decode(self, buffer):
        self.fd.seek(0)
        picture = _korumi.decode_mag(self.fd.read())
        self.set_as_raw(bytes(picture.indices), "P")
        return -1, 0


def _pixels(im):
    """The image as the picture layer takes it: (mode, pixel bytes, palette, transparency)."""
    mode = im.mode
    transparency = im.info.get("transparency")
    if mode in ("LA", "PA") or (mode in ("L", "RGB") and transparency is not None):
        im, mode, transparency = im.convert("RGBA"), "RGBA", None
    if mode == "1":
        return mode, im.convert("L").tobytes(), None, None
    if mode == "P":
        palette_mode = im.palette.mode if im.palette else "RGB"
        if palette_mode not in ("RGB", "RGBA"):
            im, mode = im.convert("RGBA"), "RGBA"
            return mode, im.tobytes(), None, None
        return mode, im.tobytes(), im.getpalette("RGB"), transparency
    if mode in ("L", "RGB", "RGBA"):
        return mode, im.tobytes(), None, None
    raise Error(f"cannot write an image of mode {mode} as MAG: convert it to RGB or P first")


def picture_of(im, colours=None, background=None, dither=False):
    """A Pillow image as a korumi.Picture, indexed by the picture layer's rules."""
    mode, data, palette, transparency = _pixels(im)
    aspect = im.info.get("aspect")
    dpi = None if aspect is not None else im.info.get("dpi")
    picture, said = _korumi.picture_of_image(
        mode, im.width, im.height, data, palette=None if palette is None else bytes(palette),
        transparency=transparency, aspect=aspect, dpi=dpi, colours=colours or 0,
        dither=dither, background=background)
    for warning in said:
        warnings.warn(warning, stacklevel=3)
    return picture


def _save(im, fp, filename):
    options = im.encoderinfo
    picture = picture_of(im, colours=options.get("colours"),
                         background=options.get("background"),
                         dither=options.get("dither", False))
    data = _korumi.encode_mag(
        picture, machine=options.get("machine", ""), user=options.get("user", ""),
        comment=options.get("comment", ""), exact_levels=options.get("exact_levels", False),
        two_hundred_lines=options.get("two_hundred_lines"))
    # Written only once the whole file is made: a refusal leaves nothing written.
    fp.write(data)


Image.register_open(FORMAT, MagImageFile, _accept)
Image.register_save(FORMAT, _save)
Image.register_extensions(FORMAT, [".mag"])
Image.register_mime(FORMAT, "image/x-mag")
Image.register_decoder(FORMAT, MagDecoder)
