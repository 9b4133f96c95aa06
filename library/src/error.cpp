#include "korumi/error.hpp"

#include <cstring>

namespace korumi {

const char* error_text(Error error) {
    switch (error) {
        case Error::none:
            return "success";
        case Error::busy:
            return "another conversion is running";
        case Error::cannot_open_source:
            return "cannot open the source file";
        case Error::not_a_bmp:
            return "not a BMP file";
        case Error::compressed_bmp:
            return "compressed BMP files are not supported";
        case Error::unsupported_depth:
            return "only 16- and 256-colour BMP files are supported";
        case Error::bad_dimensions:
            return "the picture has no width or no height";
        case Error::too_large:
            return "picture too large for the format's limits";
        case Error::colour_table_too_large:
            return "colour table too large";
        case Error::read_error:
            return "read error";
        case Error::temp_file:
            return "cannot create or reopen a temporary file";
        case Error::cannot_create_destination:
            return "cannot create the destination file";
        case Error::write_error:
            return "write error";
        case Error::out_of_memory:
            return "out of memory";
        case Error::not_a_mag:
            return "not a MAG file";
        case Error::no_comment_end:
            return "not a MAG file (the comment has no end)";
        case Error::short_mag_header:
            return "truncated MAG header";
        case Error::inconsistent_mag:
            return "damaged MAG file (sections do not agree)";
        case Error::comment_end_in_header_text:
            return "the header text holds the byte 0x1A that ends the comment";
        case Error::same_file:
            return "the destination is the source file itself";
        case Error::seek_error:
            return "seek error";
        case Error::truncated_bmp:
            return "the BMP file ends before its last row";
        case Error::temp_file_left:
            return "a temporary file could not be removed from the temporary directory";
        case Error::bad_header_text:
            return "the header text is shorter than 30 bytes or does not begin with \"MAKI02  \"";
        case Error::temp_file_changed:
            return "another program changed a temporary file in the temporary directory";
        case Error::path_is_temp_file:
            return "the source or the destination is one of the conversion's temporary files";
        case Error::os2_bmp:
            return "OS/2 BMP files (12-byte header) are not supported";
        case Error::unsupported_bmp_header:
            return "unsupported BMP header (information header of another size)";
        case Error::top_down_bmp:
            return "top-down BMP files (rows stored top line first) are not supported";
        case Error::source_not_a_file:
            return "the source is not a regular file (a pipe or a device)";
        case Error::temp_write_error:
            return "write error in the temporary directory";
        case Error::invalid_argument:
            return "an argument is missing or out of range";
        case Error::index_not_in_palette:
            return "a pixel's index is not in the picture's palette";
    }
    return "unknown error";
}

std::string Result::message() const {
    if (!particulars_.empty()) return particulars_;
    std::string out = text();
    if (os_error_ != 0) {
        out += ": ";
        out += std::strerror(os_error_);
    }
    return out;
}

}  // namespace korumi
