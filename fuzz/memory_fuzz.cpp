// Any bytes as a MAG file and as a BMP file, through the codec in memory. Decoding in
// memory must refuse exactly what the decoding of a named file refuses, for the same
// reason, and give its pixels and palette; every picture that either reader gives must
// come back exactly from a MAG written in memory with the levels kept.
#include <cstdint>
#include <cstring>

#include "fault_platform.hpp"
#include "fuzz_support.hpp"
#include "korumi/convert.hpp"
#include "korumi/picture.hpp"

namespace {

using korumi::fuzz::fail;

bool same_picture(const korumi::Picture& a, const korumi::Picture& b) {
    if (a.width != b.width || a.height != b.height || a.bits != b.bits) return false;
    for (std::uint32_t n = 0; n < a.colours; ++n)
        if (a.palette[n] != b.palette[n]) return false;
    for (std::uint32_t y = 0; y < a.height; ++y)
        if (std::memcmp(&a.pixels[std::size_t{a.stride} * y], &b.pixels[std::size_t{b.stride} * y],
                        a.width) != 0)
            return false;
    return true;
}

// The picture through a MAG written in memory with its levels kept, and back.
void expect_exact_round_trip(const korumi::Picture& picture) {
    std::vector<std::uint8_t> mag;
    korumi::OutputSink sink = korumi::OutputSink::memory(mag);
    const std::string text = korumi::build_header_text({"FUZZ", "MEMORY", ""});
    if (!korumi::encode_mag(picture, text, sink, {true})) fail("a picture read encodes");
    korumi::Picture back;
    if (!korumi::decode_mag(korumi::InputSource::memory(mag.data(), mag.size()), back))
        fail("the MAG written in memory decodes");
    if (!same_picture(picture, back)) fail("the round trip in memory is exact");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static korumi::fuzz::ScratchDir dir;
    static const std::string mag = dir.file("in.mag");
    static const std::string bmp = dir.file("out.bmp");
    const korumi::InputSource source = korumi::InputSource::memory(data, size);

    korumi::Picture decoded;
    const korumi::Result in_memory = korumi::decode_mag(source, decoded);
    korumi::fuzz::write_file(mag, data, size);
    korumi::FaultPlatform platform;
    platform.fail_from(korumi::PlatformOp::read, korumi::fuzz::operation_budget);
    const korumi::Result by_name = korumi::decode_bmp({mag, bmp}, {&platform});
    const bool cut_short =
        platform.calls(korumi::PlatformOp::read) >= korumi::fuzz::operation_budget;
    if (!cut_short && in_memory.error() != by_name.error())
        fail("both decoders refuse the same files for the same reason");
    if (in_memory && by_name) {
        const std::vector<std::uint8_t> file = korumi::fuzz::read_file(bmp);
        korumi::Picture from_file;
        if (!korumi::read_bmp(korumi::InputSource::memory(file.data(), file.size()), from_file))
            fail("the decoder's BMP reads back");
        if (!same_picture(decoded, from_file)) fail("the same picture from memory and file");
    }
    if (in_memory && decoded.width <= 256 && decoded.height <= 256)
        expect_exact_round_trip(decoded);

    korumi::Picture read;
    if (korumi::read_bmp(source, read) && read.width <= 256 && read.height <= 256)
        expect_exact_round_trip(read);
    return 0;
}
