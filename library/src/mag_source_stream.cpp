// A MAG file handed over open or in memory, fed to the stream decoder.
#include "korumi/mag_stream.hpp"
#include "korumi/platform.hpp"

namespace korumi {
namespace {

// Lines that are looked at by no one: the decoder's checks without the picture.
class DiscardedLines : public MagStreamReceiver {
public:
    Result prepared(const Picture&) override { return {}; }
    Result line(std::uint32_t, const std::uint8_t*) override { return {}; }
};

}  // namespace

Result stream_mag(const InputSource& source, MagStreamReceiver& receiver) {
    MagStream stream(receiver);
    if (source.fd() >= 0) {
        Platform platform;
        File mag = File::attach(platform, source);
        if (!mag) return {Error::cannot_open_source, mag.error()};
        if (!mag.is_regular()) return Error::source_not_a_file;
        Block block = Block::allocate(platform, block_limit);
        if (!block) return Error::out_of_memory;
        while (!stream.complete()) {
            const std::int32_t got = mag.read(block.data(), block_limit);
            if (got < 0) return {Error::read_error, mag.error()};
            if (got == 0) break;
            KORUMI_TRY(stream.feed(block.data(), static_cast<std::size_t>(got)));
        }
    } else {
        KORUMI_TRY(stream.feed(source.bytes(), source.size()));
    }
    return stream.finish();
}

Result check_mag(const InputSource& source) {
    DiscardedLines lines;
    return stream_mag(source, lines);
}

}  // namespace korumi
