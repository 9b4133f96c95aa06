// A conversion's source: a file named by the caller, or one handed over open or in memory.
#pragma once

#include <string>

#include "korumi/error.hpp"
#include "korumi/platform.hpp"

namespace korumi {

inline File open_source(Platform& platform, const std::string& path) {
    return File::open_read(platform, path);
}
inline File open_source(Platform& platform, const InputSource& source) {
    return File::attach(platform, source);
}
// The handed-over source when there is one, else the named file.
inline File open_source(Platform& platform, const InputSource* source, const std::string& path) {
    return source ? File::attach(platform, *source) : File::open_read(platform, path);
}

// Opens the source on the caller's platform (or one of its own) and reads it with `read`.
template <typename Source, typename Read>
Result read_source(const Source& source, Platform* platform, Read&& read) {
    Platform own;
    Platform& use = platform ? *platform : own;
    File file = open_source(use, source);
    if (!file) return {Error::cannot_open_source, file.error()};
    return read(file);
}

}  // namespace korumi
