// Any bytes as a MAG file, through the stream decoder in pieces of sizes drawn from the
// bytes themselves: it must deliver the facts once and then every line once and in order,
// refuse what decode_mag refuses for the same reason, and give decode_mag's picture.
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "fuzz_support.hpp"
#include "korumi/mag_stream.hpp"
#include "korumi/picture.hpp"

namespace {

using korumi::fuzz::fail;

struct Collect : korumi::MagStreamReceiver {
    korumi::Picture picture;
    bool prepared_seen = false;
    std::uint32_t lines = 0;

    korumi::Result prepared(const korumi::Picture& facts) override {
        if (prepared_seen) fail("the facts come once");
        prepared_seen = true;
        picture = facts;
        picture.pixels.assign(std::size_t{facts.stride} * facts.height, 0);
        return {};
    }
    korumi::Result line(std::uint32_t y, const std::uint8_t* indices) override {
        if (!prepared_seen || y != lines || y >= picture.height) fail("lines come in order");
        std::memcpy(&picture.pixels[std::size_t{y} * picture.stride], indices, picture.width);
        ++lines;
        return {};
    }
};

void check_stream(const std::uint8_t* data, std::size_t size, const korumi::Result& whole,
                  const korumi::Picture& expected, std::mt19937& rng, std::size_t most) {
    Collect collect;
    korumi::MagStream stream(collect);
    korumi::Result result;
    for (std::size_t at = 0; at < size && result.ok();) {
        const std::size_t n = std::min<std::size_t>(size - at, 1 + rng() % most);
        // A copy of its own, so that reading past the piece is a sanitizer's finding.
        const std::vector<std::uint8_t> piece(data + at, data + at + n);
        result = stream.feed(piece.data(), piece.size());
        at += n;
    }
    if (result.ok()) result = stream.finish();
    if (result.error() != whole.error()) fail("the stream refuses what decode_mag refuses");
    if (!whole.ok()) return;
    const korumi::Picture& got = collect.picture;
    if (got.width != expected.width || got.height != expected.height || got.bits != expected.bits ||
        got.colours != expected.colours || got.palette != expected.palette ||
        got.two_hundred_lines != expected.two_hundred_lines)
        fail("the stream gives decode_mag's facts");
    for (std::uint32_t y = 0; y < got.height; ++y)
        if (std::memcmp(&got.pixels[std::size_t{y} * got.stride],
                        &expected.pixels[std::size_t{y} * expected.stride], got.width) != 0)
            fail("the stream gives decode_mag's pixels");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    korumi::Picture expected;
    const korumi::Result whole =
        korumi::decode_mag(korumi::InputSource::memory(data, size), expected);
    std::mt19937 rng(korumi::fuzz::seed_of(data, size));
    check_stream(data, size, whole, expected, rng, 1 + rng() % 4096);
    if (size <= 4096) check_stream(data, size, whole, expected, rng, 1);
    return 0;
}
