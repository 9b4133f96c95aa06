// The C exports: the two conversions of named files, one at a time for the whole process
// and every failure -1 (its reason kept for the calling thread), and the codec in memory,
// which returns the reason's code itself.
#include <cstdlib>
#include <cstring>
#include <new>

#include "korumi.h"
#include "korumi/busy_guard.hpp"
#include "korumi/convert.hpp"
#include "korumi/mag_stream.hpp"
#include "korumi/picture.hpp"

namespace korumi {

// Both path conversions share this one gate; it is built on the first call, which C++ makes safe
// between threads.
ConversionGate& export_gate() {
    static ConversionGate gate;
    return gate;
}

}  // namespace korumi

namespace {

// code_of passes Error values to C as plain numbers, so the constants of the C header must keep
// the same values.
static_assert(KORUMI_BUSY == static_cast<int>(korumi::Error::busy));
static_assert(KORUMI_OUT_OF_MEMORY == static_cast<int>(korumi::Error::out_of_memory));
static_assert(KORUMI_INDEX_NOT_IN_PALETTE == static_cast<int>(korumi::Error::index_not_in_palette));

// Written by the two path conversions alone; the memory and stream calls return their code and
// leave this as it was.
thread_local int last_error = 0;

int code_of(korumi::Result r) {
    return static_cast<int>(r.error());
}

template <typename Convert>
int16_t run_exported(Convert&& convert) {
    const korumi::Result r = korumi::run_exclusive(korumi::export_gate(), convert);
    // Stored on success too, so the code of an earlier failure does not linger.
    last_error = code_of(r);
    return r.ok() ? 0 : -1;
}

const char* text_or_empty(const char* text) {
    return text ? text : "";
}

// The C struct and the C++ picture, both ways.
korumi::Result from_c(const korumi_picture& in, korumi::Picture& out) {
    // These checks guard the copies below: a height of 0 would wrap in height - 1, and more than
    // 256 colours would go beyond the palette.
    if (!in.pixels || in.colours > 256 || in.stride < in.width || in.height == 0)
        return korumi::Error::invalid_argument;
    out.width = in.width;
    out.height = in.height;
    out.bits = in.bits;
    out.colours = in.colours;
    for (std::size_t n = 0; n < 256; ++n)
        for (std::size_t c = 0; c < 3; ++c) out.palette[n][c] = in.palette[n][c];
    out.stride = in.stride;
    // The last row counts only its width, as the caller's buffer may end there: stride 8, width 6
    // and height 3 take 8 * 2 + 6 = 22 bytes, not 24.
    out.pixels.assign(in.pixels, in.pixels + std::size_t{in.stride} * (in.height - 1) + in.width);
    out.two_hundred_lines = in.two_hundred_lines != 0;
    out.eight_colours = in.eight_colours != 0;
    out.digital_palette = in.digital_palette != 0;
    return {};
}

// Everything but the pixels.
void fields_to_c(const korumi::Picture& in, korumi_picture& p) {
    p.width = in.width;
    p.height = in.height;
    p.bits = in.bits;
    p.colours = in.colours;
    for (std::size_t n = 0; n < 256; ++n)
        for (std::size_t c = 0; c < 3; ++c) p.palette[n][c] = in.palette[n][c];
    p.stride = in.stride;
    // to_c sets the pixels afterwards; a stream's prepared callback sees them null.
    p.pixels = nullptr;
    p.two_hundred_lines = in.two_hundred_lines;
    p.eight_colours = in.eight_colours;
    p.digital_palette = in.digital_palette;
}

// Copies the picture into two C allocations, the struct and its pixels, which korumi_picture_free
// releases. The caller's pointer is set only when both exist.
korumi::Result to_c(const korumi::Picture& in, korumi_picture** out) {
    auto* p = static_cast<korumi_picture*>(std::calloc(1, sizeof(korumi_picture)));
    const std::size_t bytes = in.pixels.size();
    // malloc(0) may return null, which would pass for a lack of memory, so at least one byte is
    // asked for.
    auto* pixels = static_cast<std::uint8_t*>(std::malloc(bytes == 0 ? 1 : bytes));
    if (!p || !pixels) {
        // One of the two may have succeeded; free ignores the null one.
        std::free(p);
        std::free(pixels);
        return korumi::Error::out_of_memory;
    }
    fields_to_c(in, *p);
    std::memcpy(pixels, in.pixels.data(), bytes);
    p->pixels = pixels;
    *out = p;
    return {};
}

// Copies the bytes out because a vector cannot give up its memory to C; the caller releases the
// copy with korumi_free.
korumi::Result to_buffer(const std::vector<std::uint8_t>& bytes, void** out, size_t* out_size) {
    void* buffer = std::malloc(bytes.empty() ? 1 : bytes.size());
    if (!buffer) return korumi::Error::out_of_memory;
    std::memcpy(buffer, bytes.data(), bytes.size());
    *out = buffer;
    *out_size = bytes.size();
    return {};
}

// Runs a memory-face call: no exception crosses into C, and the code is the result.
template <typename Call>
int guarded(Call&& call) {
    try {
        return code_of(call());
    } catch (const std::bad_alloc&) {
        return code_of(korumi::Error::out_of_memory);
    }
}

template <typename Read>
int read_picture(const void* data, size_t size, korumi_picture** out, Read&& read) {
    // Null data is accepted with size 0, and the reader then decides what an empty input means.
    if (!out || (!data && size > 0)) return code_of(korumi::Error::invalid_argument);
    *out = nullptr;
    return guarded([&] {
        korumi::Picture picture;
        const korumi::InputSource source =
            korumi::InputSource::memory(static_cast<const std::uint8_t*>(data), size);
        // KORUMI_TRY returns from the lambda, not from read_picture: guarded turns the failure
        // into its code, and the caller's pointer stays null.
        KORUMI_TRY(read(source, picture));
        return to_c(picture, out);
    });
}

template <typename Write>
int write_picture(const korumi_picture* picture, void** out, size_t* out_size, Write&& write) {
    // With a null argument nothing is written; past this check the outputs are cleared first, so a
    // later failure leaves null and 0.
    if (!picture || !out || !out_size) return code_of(korumi::Error::invalid_argument);
    *out = nullptr;
    *out_size = 0;
    return guarded([&] {
        korumi::Picture in;
        KORUMI_TRY(from_c(*picture, in));
        // The sink writes into this vector, so it must be declared before the sink and outlive it.
        std::vector<std::uint8_t> bytes;
        korumi::OutputSink sink = korumi::OutputSink::memory(bytes);
        KORUMI_TRY(write(in, sink));
        return to_buffer(bytes, out, out_size);
    });
}

// The C callbacks behind a stream. A callback's non-zero value stops the stream; the C
// calls then return that value instead of the stream's code.
class CallbackReceiver : public korumi::MagStreamReceiver {
public:
    CallbackReceiver(const korumi_mag_stream_callbacks& callbacks, void* user)
        : callbacks_(callbacks), user_(user) {}

    korumi::Result prepared(const korumi::Picture& facts) override {
        // A callback left null counts as one that lets the stream go on.
        if (!callbacks_.prepared) return {};
        korumi_picture c{};
        fields_to_c(facts, c);
        // The struct lives on this stack frame, so the callback must copy what it wants to keep.
        return stop_on(callbacks_.prepared(user_, &c));
    }
    korumi::Result line(std::uint32_t y, const std::uint8_t* indices) override {
        return callbacks_.line ? stop_on(callbacks_.line(user_, y, indices)) : korumi::Result();
    }
    // The stop value is never reset, so after a callback returned 7, each later feed or finish
    // returns 7 as well, whatever the stream itself reports.
    int code(korumi::Result r) const { return stopped_ != 0 ? stopped_ : code_of(r); }

private:
    korumi::Result stop_on(int value) {
        if (value == 0) return {};
        stopped_ = value;
        return korumi::Error::invalid_argument;  // the stream's own code, hidden by code()
    }

    // A copy, so the caller's struct may go away after korumi_mag_stream_new; what user points to
    // must last as long as callbacks can come.
    korumi_mag_stream_callbacks callbacks_;
    void* user_;
    int stopped_ = 0;
};

}  // namespace

struct korumi_mag_stream {
    korumi_mag_stream(const korumi_mag_stream_callbacks& callbacks, void* user)
        : receiver(callbacks, user), stream(receiver) {}
    // Must stay declared before the stream: members are built in this order, and the stream is
    // constructed from the receiver.
    CallbackReceiver receiver;
    korumi::MagStream stream;
};

extern "C" {

// Ignores the reason and answers 1, success.
int16_t KORUMI_CALL WEP(int16_t /*reason*/) {
    return 1;
}

int16_t KORUMI_CALL CNV_TOMAG(const char* bmp_path, const char* mag_path, const char* header_text,
                              const char* temp_dir) {
    // Checked before the gate, so a null path is reported as such even while another conversion
    // runs. As run_exported is skipped here, the reason is stored by hand.
    if (!bmp_path || !mag_path) {
        last_error = code_of(korumi::Error::invalid_argument);
        return -1;
    }
    return run_exported([&] {
        return korumi::encode_mag(
            {bmp_path, mag_path, text_or_empty(header_text), text_or_empty(temp_dir)});
    });
}

int16_t KORUMI_CALL CNV_TOBMP(const char* mag_path, const char* bmp_path) {
    if (!mag_path || !bmp_path) {
        last_error = code_of(korumi::Error::invalid_argument);
        return -1;
    }
    return run_exported([&] { return korumi::decode_bmp({mag_path, bmp_path}); });
}

// Must be asked on the thread that made the failed conversion; another thread sees its own value.
int korumi_last_error(void) {
    return last_error;
}

int korumi_decode_mag(const void* data, size_t size, korumi_picture** out) {
    return read_picture(data, size, out, [](const korumi::InputSource& s, korumi::Picture& p) {
        return korumi::decode_mag(s, p);
    });
}

int korumi_read_bmp(const void* data, size_t size, korumi_picture** out) {
    return read_picture(data, size, out, [](const korumi::InputSource& s, korumi::Picture& p) {
        return korumi::read_bmp(s, p);
    });
}

int korumi_encode_mag(const korumi_picture* picture, const char* header_text, unsigned flags,
                      void** out, size_t* out_size) {
    return korumi_encode_mag_threads(picture, header_text, flags, 1, out, out_size);
}

int korumi_encode_mag_threads(const korumi_picture* picture, const char* header_text,
                              unsigned flags, unsigned threads, void** out, size_t* out_size) {
    // Null is refused here, whereas CNV_TOMAG takes it as an empty text. The outputs are not
    // touched in this case.
    if (!header_text) return code_of(korumi::Error::invalid_argument);
    return write_picture(picture, out, out_size,
                         [&](const korumi::Picture& p, korumi::OutputSink& sink) {
                             korumi::PictureEncodeOptions options;
                             // Only this bit is looked at; other bits have no effect.
                             options.exact_levels = (flags & KORUMI_EXACT_LEVELS) != 0;
                             options.threads = threads;
                             return korumi::encode_mag(p, header_text, sink, options);
                         });
}

int korumi_write_bmp(const korumi_picture* picture, void** out, size_t* out_size) {
    return write_picture(picture, out, out_size,
                         [](const korumi::Picture& p, korumi::OutputSink& sink) {
                             return korumi::write_bmp(p, sink);
                         });
}

void korumi_picture_free(korumi_picture* picture) {
    // free would take null, but reading the pixels member through it would not work.
    if (!picture) return;
    std::free(picture->pixels);
    std::free(picture);
}

// Releases the buffer with the library's own C runtime, which on Windows may keep a different heap
// from the program's.
void korumi_free(void* buffer) {
    std::free(buffer);
}

int korumi_mag_stream_new(const korumi_mag_stream_callbacks* callbacks, void* user,
                          korumi_mag_stream** out) {
    if (!out) return code_of(korumi::Error::invalid_argument);
    *out = nullptr;
    // Stands in when no callbacks are given: the stream then runs without reporting anything.
    const korumi_mag_stream_callbacks none{nullptr, nullptr};
    return guarded([&] {
        *out = new korumi_mag_stream(callbacks ? *callbacks : none, user);
        return korumi::Result();
    });
}

int korumi_mag_stream_feed(korumi_mag_stream* stream, const void* data, size_t size) {
    if (!stream || (!data && size > 0)) return code_of(korumi::Error::invalid_argument);
    const korumi::Result r = stream->stream.feed(static_cast<const std::uint8_t*>(data), size);
    // The receiver has the last word, so a callback's stop value replaces the code the stream gave
    // for it.
    return stream->receiver.code(r);
}

int korumi_mag_stream_finish(korumi_mag_stream* stream) {
    if (!stream) return code_of(korumi::Error::invalid_argument);
    return stream->receiver.code(stream->stream.finish());
}

// Pairs with the new in korumi_mag_stream_new, so korumi_free must not be used on a stream; null
// is allowed.
void korumi_mag_stream_free(korumi_mag_stream* stream) {
    delete stream;
}

const char* korumi_error_text(int code) {
    // Checked before the cast, since a callback's stop value can be any int. One that falls inside
    // the range gets the text of the library error with that number.
    if (code < 0 || code > static_cast<int>(korumi::last_error_value)) return "unknown error";
    return korumi::error_text(static_cast<korumi::Error>(code));
}

const char* korumi_version(void) {
    return KORUMI_VERSION_TEXT;
}

}  // extern "C"
