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
a module built with it is under the GPL-3.0-or-later). Keywords: machine, user, comment
(by default the image's own str im.info texts, so a MAG file saved again keeps its header),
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
# How much of a file load() hands the stream decoder at a time.
_DECODE_BLOCK = 1024 * 1024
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
        head = bytearray()
        block = _HEADER_BLOCK
        while True:
            piece = self.fp.read(block)
            head += piece
            # Each try reads the whole head again: the blocks grow, so that a long comment
            # costs reads of twice its size at most.
            block *= 2
            try:
                facts = _korumi.info(bytes(head))
            except Error as e:
                cut = e.code in (ErrorCode.NO_COMMENT_END, ErrorCode.SHORT_MAG_HEADER)
                if cut and piece:
                    continue
                raise
            if "palette" in facts or not piece or not facts["decodable"]:
                if facts["decodable"] and "palette" not in facts:
                    raise Error("the file ends before its palette", ErrorCode.INCONSISTENT_MAG)
                return facts


class MagDecoder(ImageFile.PyDecoder):
    """The file through the library's stream decoder, on load(): it holds the picture and
    what the decoder needs, never the whole file, and reads no further than the last line."""

    _pulls_fd = True

    def decode(self, buffer):
        self.fd.seek(0)
        stream = _korumi.MagStream()
        while not stream.complete:
            piece = self.fd.read(_DECODE_BLOCK)
            if not piece:
                break
            stream.feed(piece)
        self.set_as_raw(bytes(stream.finish().indices), "P")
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
    """A Pillow image as a korumi.Picture, indexed by the picture layer's rules; a MAG
    picture as it was read (its indices are MAG's already, duplicate entries and all)."""
    if im.format == FORMAT and im.mode == "P" and not colours and background is None:
        levels = im.getpalette("RGB")
        palette = [tuple(levels[i:i + 3]) for i in range(0, len(levels), 3)]
        return _korumi.Picture(im.width, im.height, im.tobytes(), palette,
                               two_hundred_lines=im.info.get("aspect") == _TALL_ASPECT)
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
    # Texts not given are the image's own (str) ones, as Pillow's writers take a comment:
    # a MAG file opened and saved again keeps its header.
    texts = {}
    for key in ("machine", "user", "comment"):
        own = im.info.get(key)
        texts[key] = options.get(key, own if isinstance(own, str) else "")
    data = _korumi.encode_mag(picture, **texts,
                              exact_levels=options.get("exact_levels", False),
                              two_hundred_lines=options.get("two_hundred_lines"))
    # Written only once the whole file is made: a refusal leaves nothing written.
    fp.write(data)


Image.register_open(FORMAT, MagImageFile, _accept)
Image.register_save(FORMAT, _save)
Image.register_extensions(FORMAT, [".mag"])
Image.register_mime(FORMAT, "image/x-mag")
Image.register_decoder(FORMAT, MagDecoder)
