/*
 * Turns an error code, with the operating system's error number where there is one, into the
 * sentence shown to the user. The code first selects a fixed English text; Result::message()
 * passes that text through translate() and appends the system's own reason after a colon. A Result
 * that carries particulars skips both steps and gives those instead.
 */
#include "korumi/error.hpp"

#include <cerrno>
#include <cstring>

#include "korumi/translation.hpp"

namespace korumi {

// The English texts, which are also the message ids of the catalogue (message() gives
// them in the user's language).
const char* error_text(Error error) {
    // There is no default label, so a compiler that checks switches over enumerations can report
    // an Error value added without a text. Rewording a text also changes the key its translation
    // is found by.
    switch (error) {
        case Error::none:
            return KORUMI_N_("success");
        case Error::busy:
            return KORUMI_N_("another conversion is running");
        case Error::cannot_open_source:
            return KORUMI_N_("cannot open the source file");
        case Error::not_a_bmp:
            return KORUMI_N_("not a BMP file");
        case Error::compressed_bmp:
            return KORUMI_N_("compressed BMP files are not supported");
        case Error::unsupported_depth:
            return KORUMI_N_("only 16- and 256-colour BMP files are supported");
        case Error::bad_dimensions:
            return KORUMI_N_("the picture has no width or no height");
        // The decoder also gives this for an end coordinate before its start, as with x_start 8
        // and x_end 7, so the picture itself need not be large.
        case Error::too_large:
            return KORUMI_N_("picture too large for the format's limits");
        case Error::colour_table_too_large:
            return KORUMI_N_("colour table too large");
        case Error::read_error:
            return KORUMI_N_("read error");
        case Error::temp_file:
            return KORUMI_N_("cannot create or reopen a temporary file");
        case Error::cannot_create_destination:
            return KORUMI_N_("cannot create the destination file");
        case Error::write_error:
            return KORUMI_N_("write error");
        case Error::out_of_memory:
            return KORUMI_N_("out of memory");
        case Error::not_a_mag:
            return KORUMI_N_("not a MAG file");
        case Error::no_comment_end:
            return KORUMI_N_("not a MAG file (the comment has no end)");
        case Error::short_mag_header:
            return KORUMI_N_("truncated MAG header");
        case Error::inconsistent_mag:
            return KORUMI_N_("damaged MAG file (sections do not agree)");
        case Error::comment_end_in_header_text:
            return KORUMI_N_("the header text holds the byte 0x1A that ends the comment");
        case Error::same_file:
            return KORUMI_N_("the destination is the source file itself");
        case Error::seek_error:
            return KORUMI_N_("seek error");
        case Error::truncated_bmp:
            return KORUMI_N_("the BMP file ends before its last row");
        // The encoder gives this only when the conversion itself succeeded, so the MAG file is
        // already written by then; an earlier error takes precedence.
        case Error::temp_file_left:
            return KORUMI_N_("a temporary file could not be removed from the temporary directory");
        case Error::bad_header_text:
            // The 30 is the encoder's comment_offset, the shortest header text it accepts, and has
            // to stay in step with it.
            return KORUMI_N_(
                "the header text is shorter than 30 bytes or does not begin with \"MAKI02  \"");
        case Error::temp_file_changed:
            return KORUMI_N_("another program changed a temporary file in the temporary directory");
        case Error::path_is_temp_file:
            return KORUMI_N_(
                "the source or the destination is one of the conversion's temporary files");
        case Error::os2_bmp:
            return KORUMI_N_("OS/2 BMP files (12-byte header) are not supported");
        case Error::unsupported_bmp_header:
            return KORUMI_N_("unsupported BMP header (information header of another size)");
        case Error::top_down_bmp:
            return KORUMI_N_("top-down BMP files (rows stored top line first) are not supported");
        case Error::source_not_a_file:
            return KORUMI_N_("the source is not a regular file (a pipe or a device)");
        case Error::temp_write_error:
            return KORUMI_N_("write error in the temporary directory");
        case Error::invalid_argument:
            return KORUMI_N_("an argument is missing or out of range");
        case Error::index_not_in_palette:
            return KORUMI_N_("a pixel's index is not in the picture's palette");
    }
    // Reached only by a value that matches no case, such as an integer cast to Error; without it
    // the function would end without a return value.
    return KORUMI_N_("unknown error");
}

std::string os_error_text(int os_error) {
#ifdef _WIN32
    if (os_error == EBUSY) return translate(KORUMI_N_("in use by another program"));
#endif
    // Returned as a std::string because a later strerror call may overwrite the buffer it points
    // to.
    return std::strerror(os_error);
}

std::string Result::message() const {
    // Particulars are given as they stand, untranslated here and without the system's reason, so
    // they must already be a complete message.
    if (!particulars_.empty()) return particulars_;
    std::string out = translate(text());
    // Zero means no system reason is known. With cannot_open_source and ENOENT the English result
    // is "cannot open the source file: " followed by the system's text for ENOENT.
    if (os_error_ != 0) {
        out += ": ";
        out += os_error_text(os_error_);
    }
    return out;
}

}  // namespace korumi
