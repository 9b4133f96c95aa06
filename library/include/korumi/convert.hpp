// The conversions of the library. Each call opens its own files, keeps all of its state
// in its own objects and releases everything before it returns, so calls with different
// temporary directories may run at the same time.
#pragma once

#include <cstdint>
#include <string>

#include "korumi/error.hpp"
#include "korumi/export.hpp"
#include "korumi/io.hpp"

namespace korumi {

struct EncodeRequest {
    std::string bmp_path;     // the source, unless `source` is given (then only its name)
    std::string mag_path;     // the destination, unless `sink` is given (then only its name)
    std::string header_text;  // written unchanged before the 0x1A; begins with "MAKI02  ",
                              // at least 30 bytes, no 0x1A from offset 30 on
    std::string temp_dir;     // empty: the current directory
    const InputSource* source = nullptr;  // set: the BMP is read from here
    OutputSink* sink = nullptr;           // set: the MAG file is written here
    // At least 0: an open directory in which the temporary files are made (relative to it,
    // so a rename of its name changes nothing); temp_dir then only names it.
    int temp_dir_fd = -1;
};

struct EncodeOptions {
    Platform* platform = nullptr;  // none: the call uses a platform of its own
    // The palette levels as the BMP gives them; otherwise each non-zero level has its low
    // four bits set, as the machines' 4-bit palettes are widened.
    bool exact_levels = false;
    // screen_mode bit 0 (0x01): a 200-line picture, pixels twice as tall as wide.
    bool two_hundred_lines = false;
    // The intermediate data that would go to temporary files stay in memory instead
    // (temp_dir is then not used): for conversions that touch no file system.
    bool temp_in_memory = false;
    // Threads that the flag search of one picture may use (0 counts as 1). The lines are
    // shared among them in bands; the bytes written are the same for every count. Small
    // pictures take fewer threads, since starting one costs more than it saves.
    unsigned threads = 1;
};

// BMP (uncompressed, 4 or 8 bits per pixel) to MAG.
KORUMI_API Result encode_mag(const EncodeRequest& request, const EncodeOptions& options = {});

struct DecodeRequest {
    std::string mag_path;                 // the source, unless `source` is given
    std::string bmp_path;                 // the destination, unless `sink` is given
    const InputSource* source = nullptr;  // set: the MAG file is read from here
    OutputSink* sink = nullptr;           // set: the BMP file is written here
};

struct DecodeOptions {
    Platform* platform = nullptr;  // none: the call uses a platform of its own
};

// MAG to BMP (uncompressed, 4 or 8 bits per pixel).
KORUMI_API Result decode_bmp(const DecodeRequest& request, const DecodeOptions& options = {});

// How the temporary directory and a file name are joined.
enum class PathSyntax : std::uint8_t {
    dos,    // "C:" and "C:\TMP\" take the name as they are, otherwise "\" is added
    posix,  // "/" is added unless the directory already ends with one
};
#ifdef _WIN32
inline constexpr PathSyntax host_path_syntax = PathSyntax::dos;
#else
inline constexpr PathSyntax host_path_syntax = PathSyntax::posix;
#endif

// The path of a temporary file `name` in `temp_dir`; an empty directory gives the bare name.
KORUMI_API std::string temp_file_path(const std::string& temp_dir, const char* name,
                                      PathSyntax syntax = host_path_syntax);

}  // namespace korumi
