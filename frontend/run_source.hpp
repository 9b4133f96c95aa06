// The picture file that a run converts. A BMP file that both converters take as it stands
// (16 or 256 colours, uncompressed, rows bottom line first) is converted itself. A PNG
// file, or a BMP file of today's programs (rows top line first, RLE, the OS/2 headers, 1-
// and 2-bit palettes, direct colours of at most 256 distinct values), is read by the
// picture layer into a palette picture, which is written as a plain 4- or 8-bit BMP file
// into the run's own directory; both runs convert that file, the high-speed one still
// through the library it loads. Any other file is handed to the runs as it is, which say
// why they refuse it.
#pragma once

#include <QString>

#include "korumi/error.hpp"

namespace wkaprone {

struct RunSource {
    QString path;       // the file the run converts
    bool made = false;  // `path` is the plain BMP file made in the run's directory
    QString reason;     // not empty: the picture cannot be converted, and why (the layer's words)
};

// `run_dir`: the run's own directory, with its trailing separator.
RunSource RunSource_Prepare(const QString& path, const QString& run_dir);

// Whether `rule`, a refusal of the library's BMP check, is one that the picture layer
// lifts: the BMP files of today's programs (RLE, rows top line first, OS/2 and other
// headers, other depths) that the layer reads and the library's converters refuse.
bool Layer_Lifts(korumi::Error rule);

// Whether a run converts the picture file at `path`, as RunSource_Prepare reads it: none,
// or the rule it breaks (the library's code; a picture of more than 256 colours breaks the
// depth rule). The search dialog's data line says it before any run.
korumi::Error RunSource_Refusal(const QString& path);

}  // namespace wkaprone
