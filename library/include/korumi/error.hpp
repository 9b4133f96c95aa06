// Why a conversion failed. Every broken rule has its own value and a short text; only
// the C exports flatten a failure to -1.
#pragma once

#include <cstdint>

namespace korumi {

enum class Error : std::uint8_t {
    none = 0,
    busy,                    // another conversion is running
    cannot_open_source,      // the source file cannot be opened
    not_a_bmp,               // no "BM" signature, or fewer than 54 header bytes
    compressed_bmp,          // biCompression is not 0 (RLE and other encodings)
    unsupported_depth,       // biBitCount is not 4 or 8
    bad_dimensions,          // width or height 0 or negative
    too_large,               // beyond the format's limits (line window, flag_a, 16-bit sizes)
    colour_table_too_large,  // more than 16,383 colours declared
    read_error,              // the platform reported a failed read
    temp_file,               // a temporary file cannot be created or opened again
    cannot_create_destination,
    write_error,                 // the platform reported a failed write
    out_of_memory,               // a working block cannot be allocated
    not_a_mag,                   // no "MAKI02  " magic
    no_comment_end,              // the file ends before the 0x1A that ends the comment
    short_mag_header,            // fewer than 32 header bytes
    inconsistent_mag,            // sections that do not agree with the flags or the file
    seek_error,                  // the platform reported a failed seek
    same_file,                   // the destination is the source itself
    truncated_bmp,               // the rows of the picture end beyond the end of the BMP file
    temp_file_left,              // a temporary file could not be removed, even at a second try
    comment_end_in_header_text,  // a 0x1A from offset 30 on would end the comment early
};

const char* error_text(Error error);

// The outcome of a conversion: success, or the rule that stopped it.
class [[nodiscard]] Result {
public:
    constexpr Result() = default;
    constexpr Result(Error error) : error_(error) {}  // NOLINT: implicit by design

    constexpr bool ok() const { return error_ == Error::none; }
    constexpr explicit operator bool() const { return ok(); }
    constexpr Error error() const { return error_; }
    const char* text() const { return error_text(error_); }

    friend constexpr bool operator==(Result a, Result b) { return a.error_ == b.error_; }

private:
    Error error_ = Error::none;
};

}  // namespace korumi

// Leave the enclosing function with the failure of an expression that yields a Result.
#define KORUMI_TRY(expr)                         \
    do {                                         \
        if (::korumi::Result r_ = (expr); !r_) { \
            return r_;                           \
        }                                        \
    } while (0)
