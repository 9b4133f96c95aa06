// Decoding MAG bytes as they arrive: a MagStream takes the file in pieces of any size and
// hands each line of the picture to its receiver as soon as the bytes it needs are in -
// first the picture's facts (once the header and the palette have arrived), then the lines
// from the top one down. The pictures and the failures are those of decode_mag for the
// same bytes.
//
// Memory: the stream holds the header, the palette, flag_a (at most 65,535 bytes by the
// format), the flag_b bytes that flag_a can call for (one a bit: at most 524,280) and the
// 17-line window, never the whole file. Bytes of the pixel data are held only until the
// lines that take them can be built: in the usual order of a file (header, palette,
// flag_a, flag_b, pixels) less than a line and the piece being fed. A file whose sections
// come in another order (pixels before flag_b or flag_a) makes the stream hold the pixel
// data that arrives early - at most the units of the whole picture, which flag_a's bound
// keeps to 2,097,120 bytes; bytes of a section beyond what the picture can take are never
// held. Bytes between or after the sections are skipped; every offset counts from the
// header's start, as in a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "korumi/error.hpp"
#include "korumi/export.hpp"
#include "korumi/picture.hpp"

namespace korumi {

// What a stream hands on. An error returned by either call stops the stream with it.
class MagStreamReceiver {
public:
    virtual ~MagStreamReceiver() = default;
    // Once, before any line: the picture as decode_mag gives it, without pixels (width,
    // height, bits, colours, palette, the screen_mode bits; stride is the width).
    virtual Result prepared(const Picture& facts) = 0;
    // Line y (0: the top line), `facts.width` palette indices, one a byte; every line
    // once, in order. The bytes are the stream's until the call returns.
    virtual Result line(std::uint32_t y, const std::uint8_t* indices) = 0;
};

class KORUMI_API MagStream {
public:
    // The receiver must outlive the stream.
    explicit MagStream(MagStreamReceiver& receiver);
    ~MagStream();
    MagStream(const MagStream&) = delete;
    MagStream& operator=(const MagStream&) = delete;

    // The next `size` bytes of the file. Decodes what they make possible and calls the
    // receiver before it returns. A failure is final: every later call returns it again.
    // Bytes after the last line are skipped.
    Result feed(const std::uint8_t* data, std::size_t size);
    // The end of the file: success when every line has been delivered, otherwise the
    // failure decode_mag reports for a file cut there (not_a_mag, no_comment_end,
    // short_mag_header, inconsistent_mag). Lines delivered stay delivered.
    Result finish();

    bool prepared() const;             // the facts have been delivered
    std::uint32_t lines_done() const;  // lines delivered so far
    bool complete() const;             // every line has been delivered
    // Bytes of flag_b and of the pixel data held now, waiting for the lines that take them.
    std::size_t held_bytes() const;

private:
    class State;
    std::unique_ptr<State> state_;
};

// The bytes of `source` through a new stream into `receiver`: memory in one piece, a
// descriptor (a regular file) in blocks from its start until the picture is complete or
// the file ends; the result is the stream's at the end, as finish() gives it.
KORUMI_API Result stream_mag(const InputSource& source, MagStreamReceiver& receiver);

// Decodes the picture of `source` and keeps none of its lines: success exactly when
// decode_mag takes the file (and so the decoder of named files), otherwise their reason.
// It holds what a stream holds, whatever the size of the picture.
KORUMI_API Result check_mag(const InputSource& source);

}  // namespace korumi
