// Why a conversion failed. Every broken rule has its own value and a short text; only
// the C exports flatten a failure to -1.
#pragma once

#include <cstdint>
#include <string>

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
    bad_header_text,             // shorter than 30 bytes, or not beginning with "MAKI02  "
    temp_file_changed,           // a temporary file's name no longer leads to the file made
    path_is_temp_file,           // the source or destination is one of the temporary files
    os2_bmp,                     // a BMP with the 12-byte OS/2 header
    unsupported_bmp_header,      // an information header other than 40, 108 or 124 bytes
    top_down_bmp,                // a negative biHeight: rows stored top line first
    source_not_a_file,           // the source is a pipe, a device or another special file
    temp_write_error,            // a write to a temporary file failed (the directory is full)
};

const char* error_text(Error error);

// The outcome of a conversion: success, or the rule that stopped it, with the operating
// system's reason (an errno value) where the system gave one.
class [[nodiscard]] Result {
public:
    constexpr Result() = default;
    constexpr Result(Error error) : error_(error) {}  // NOLINT: implicit by design
    constexpr Result(Error error, int os_error) : error_(error), os_error_(os_error) {}

    constexpr bool ok() const { return error_ == Error::none; }
    constexpr explicit operator bool() const { return ok(); }
    constexpr Error error() const { return error_; }
    constexpr int os_error() const { return os_error_; }  // 0: none given
    // The rule alone ("cannot open the source file").
    const char* text() const { return error_text(error_); }
    // The rule and the system's reason ("cannot open the source file: No such file or
    // directory"); the rule alone when the system gave none.
    std::string message() const;

    // Results are equal when they name the same rule, whatever the system said.
    friend constexpr bool operator==(Result a, Result b) { return a.error_ == b.error_; }

private:
    Error error_ = Error::none;
    int os_error_ = 0;
};

}  // namespace korumi

// Leave the enclosing function with the failure of an expression that yields a Result.
#define KORUMI_TRY(expr)                         \
    do {                                         \
        if (::korumi::Result r_ = (expr); !r_) { \
            return r_;                           \
        }                                        \
    } while (0)
