"""korumi.Error: why a conversion failed."""

import enum


class ErrorCode(enum.IntEnum):
    """The library's error codes, the numbers of its C functions: fixed for ever."""

    NONE = 0
    BUSY = 1
    CANNOT_OPEN_SOURCE = 2
    NOT_A_BMP = 3
    COMPRESSED_BMP = 4
    UNSUPPORTED_DEPTH = 5
    BAD_DIMENSIONS = 6
    TOO_LARGE = 7
    COLOUR_TABLE_TOO_LARGE = 8
    READ_ERROR = 9
    TEMP_FILE = 10
    CANNOT_CREATE_DESTINATION = 11
    WRITE_ERROR = 12
    OUT_OF_MEMORY = 13
    NOT_A_MAG = 14
    NO_COMMENT_END = 15
    SHORT_MAG_HEADER = 16
    INCONSISTENT_MAG = 17
    SEEK_ERROR = 18
    SAME_FILE = 19
    TRUNCATED_BMP = 20
    TEMP_FILE_LEFT = 21
    COMMENT_END_IN_HEADER_TEXT = 22
    BAD_HEADER_TEXT = 23
    TEMP_FILE_CHANGED = 24
    PATH_IS_TEMP_FILE = 25
    OS2_BMP = 26
    UNSUPPORTED_BMP_HEADER = 27
    TOP_DOWN_BMP = 28
    SOURCE_NOT_A_FILE = 29
    TEMP_WRITE_ERROR = 30
    INVALID_ARGUMENT = 31
    INDEX_NOT_IN_PALETTE = 32


class Error(ValueError):
    """A conversion refused its input.

    ``code`` is the library's code (an ErrorCode), or None for a refusal of the picture
    layer that has none (an image of more than 256 colours, partial transparency);
    ``reason`` says why in full.
    """

    def __init__(self, reason, code=None):
        super().__init__(reason, code)
        self.reason = reason
        self.code = None if code is None else _code(code)

    def __str__(self):
        return self.reason

    def __reduce__(self):
        return (type(self), (self.reason, None if self.code is None else int(self.code)))


def _code(number):
    try:
        return ErrorCode(number)
    except ValueError:  # a code added by a newer library
        return number
