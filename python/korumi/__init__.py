"""MAG pictures in Python, over the korumi library's memory face.

    picture = korumi.decode_mag(data)          # width, height, bits, palette, indices
    data = korumi.encode_mag(picture, user="TARO", comment="from Python")

Every conversion releases the GIL while it runs, so threads convert in parallel. Every
function takes its options as keywords only, so that new ones can be added.
``korumi.pillow`` registers MAG with Pillow.
"""

from ._error import Error, ErrorCode
from ._korumi import (
    MagStream,
    Picture,
    colour_reduction,
    decode_mag,
    encode_mag,
    info,
    read_bmp,
    write_bmp,
    write_png,
)
from ._korumi import licence as __license__
from ._korumi import version as __version__

__all__ = [
    "Error",
    "ErrorCode",
    "MagStream",
    "Picture",
    "colour_reduction",
    "decode_mag",
    "encode_mag",
    "info",
    "read_bmp",
    "write_bmp",
    "write_png",
]
