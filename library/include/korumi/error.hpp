// Why a conversion failed. Every broken rule has its own value and a short text; only
// the C exports flatten a failure to -1.
#pragma once

#include <cstdint>
#include <string>

#include "korumi/export.hpp"

namespace korumi {

// The numbers are the codes of the C functions (korumi.h): each keeps its number for ever,
// and new values are only ever added at the end.
enum class Error : std::uint8_t {
    none = 0,
    busy = 1,                    // another conversion is running
    cannot_open_source = 2,      // the source file cannot be opened
    not_a_bmp = 3,               // no "BM" signature, or fewer than 54 header bytes
    compressed_bmp = 4,          // biCompression is not 0 (RLE and other encodings)
    unsupported_depth = 5,       // biBitCount is not 4 or 8
    bad_dimensions = 6,          // width or height 0 or negative
    too_large = 7,               // beyond the format's limits (line window, flag_a, 16-bit sizes)
    colour_table_too_large = 8,  // more than 16,383 colours declared
    read_error = 9,              // the platform reported a failed read
    temp_file = 10,              // a temporary file cannot be created or opened again
    cannot_create_destination = 11,
    write_error = 12,                 // the platform reported a failed write
    out_of_memory = 13,               // a working block cannot be allocated
    not_a_mag = 14,                   // no "MAKI02  " magic
    no_comment_end = 15,              // the file ends before the 0x1A that ends the comment
    short_mag_header = 16,            // fewer than 32 header bytes
    inconsistent_mag = 17,            // sections that do not agree with the flags or the file
    seek_error = 18,                  // the platform reported a failed seek
    same_file = 19,                   // the destination is the source itself
    truncated_bmp = 20,               // the rows of the picture end beyond the end of the BMP file
    temp_file_left = 21,              // a temporary file could not be removed, even at a second try
    comment_end_in_header_text = 22,  // a 0x1A from offset 30 on would end the comment early
    bad_header_text = 23,             // shorter than 30 bytes, or not beginning with "MAKI02  "
    temp_file_changed = 24,           // a temporary file's name no longer leads to the file made
    path_is_temp_file = 25,           // the source or destination is one of the temporary files
    os2_bmp = 26,                     // a BMP with the 12-byte OS/2 header
    unsupported_bmp_header = 27,      // an information header other than 40, 108 or 124 bytes
    top_down_bmp = 28,                // a negative biHeight: rows stored top line first
    source_not_a_file = 29,           // the source is a pipe, a device or another special file
    temp_write_error = 30,            // a write to a temporary file failed (the directory is full)
    invalid_argument = 31,            // a C caller passed no buffer, or a picture out of range
    index_not_in_palette = 32,        // a pixel's index is not below the picture's colours
};

// The last value, for checks of codes that come from outside.
inline constexpr Error last_error_value = Error::index_not_in_palette;

KORUMI_API const char* error_text(Error error);
// The system's reason for an errno value, as messages give it: strerror(), but on Windows
// a file that another program holds (a sharing or lock violation, EBUSY) is "in use by
// another program", in the user's language.
KORUMI_API std::string os_error_text(int os_error);

// The outcome of a conversion: success, or the rule that stopped it, with the operating
// system's reason (an errno value) where the system gave one, or the particulars of the
// data that broke it (which pixel, which value) where the rule alone would not say.
class [[nodiscard]] KORUMI_API Result {
public:
    Result() = default;
    Result(Error error) : error_(error) {}  // NOLINT: implicit by design
    Result(Error error, int os_error) : error_(error), os_error_(os_error) {}
    // A failure said in full ("index 200 at x 1, y 0 is not in the 16-colour palette").
    Result(Error error, std::string particulars)
        : error_(error), particulars_(std::move(particulars)) {}

    bool ok() const { return error_ == Error::none; }
    explicit operator bool() const { return ok(); }
    Error error() const { return error_; }
    int os_error() const { return os_error_; }  // 0: none given
    // The rule alone ("cannot open the source file").
    const char* text() const { return error_text(error_); }
    // The failure said in full where it was; otherwise the rule and the system's reason
    // ("cannot open the source file: No such file or directory"), or the rule alone when
    // the system gave none.
    std::string message() const;

    // Results are equal when they name the same rule, whatever the system or the data said.
    friend bool operator==(const Result& a, const Result& b) { return a.error_ == b.error_; }

private:
    Error error_ = Error::none;
    int os_error_ = 0;
    std::string particulars_;  // empty but for failures said in full
};

}  // namespace korumi

// Leave the enclosing function with the failure of an expression that yields a Result.
#define KORUMI_TRY(expr)                         \
    do {                                         \
        if (::korumi::Result r_ = (expr); !r_) { \
            return r_;                           \
        }                                        \
    } while (0)
