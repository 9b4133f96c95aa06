// Any bytes through the reader of the BMP variants: it must never read outside them, a
// picture it gives must be whole, its indexes within its depth and its size within the
// table of limits, it leaves to the file encoder exactly the files the encoder takes, and
// a picture it gives must encode.
#include <cstdint>

#include "bmp_variants.hpp"
#include "fuzz_support.hpp"
#include "korumi/bmp_info.hpp"
#include "korumi/convert.hpp"
#include "korumi/mag_limits.hpp"
#include "korumi/picture.hpp"

namespace {

using korumi::fuzz::fail;
using korumi::picture::BmpVariant;

// Stops at the first broken rule, and later checks lean on earlier ones: the depth is known to be
// 4 or 8 before it is used as a shift, and colours is at most 256 before it starts the palette
// loop.
void check_picture(const korumi::Picture& p) {
    if (p.width == 0 || p.height == 0 || p.width > 65535 || p.height > 65535)
        fail("a picture's sides are 1 to 65,535");
    if (p.bits != 4 && p.bits != 8) fail("a picture is of 4 or 8 bits");
    // The bound is 16 colours at 4 bits and 256 at 8 bits.
    if (p.colours == 0 || p.colours > (1u << p.bits)) fail("a picture's colours fit its depth");
    if (p.stride < p.width) fail("a picture's stride holds its width");
    if (p.pixels.size() != std::size_t{p.stride} * p.height) fail("stride * height pixels");
    // Walks the whole buffer, so the bytes between width and stride must be valid indexes too.
    for (const std::uint8_t v : p.pixels)
        if (v >= (1u << p.bits)) fail("every index is within the depth");
    // A picture of 16 colours has entries 16 to 255 checked; one of 256 has none left over.
    for (std::uint32_t n = p.colours; n < 256; ++n)
        if (p.palette[n] != std::array<std::uint8_t, 3>{}) fail("unused palette entries are 0");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const korumi::picture::BmpVariant v = korumi::picture::read_bmp_variant(data, size);
    korumi::BmpInfo info;
    // The order matters: an empty input never reaches read_bmp_info, and info.convertible is
    // looked at only once that call has succeeded.
    const bool convertible =
        size > 0 && korumi::read_bmp_info(korumi::InputSource::memory(data, size), info).ok() &&
        info.convertible.ok();
    if ((v.kind == BmpVariant::Kind::plain) != convertible)
        fail("plain exactly when the file encoder takes the file");
    if (v.kind != BmpVariant::Kind::picture && !v.picture.pixels.empty())
        fail("no pixels unless a picture");
    // Fails when both sides are equal: refused without a reason, or accepted with one. Plain files
    // are left out, so their reason is not checked.
    if (v.kind != BmpVariant::Kind::plain &&
        v.reason.empty() == (v.kind == BmpVariant::Kind::refused))
        fail("a reason exactly when refused");
    if ((v.kind == BmpVariant::Kind::true_colour) != !v.rgba.empty())
        fail("RGBA pixels exactly of files of direct colours");
    if (v.kind == BmpVariant::Kind::true_colour) {
        // A 3 by 2 image must hold 24 bytes.
        if (v.rgba.size() != std::size_t{v.width} * v.height * 4) fail("4 bytes a pixel of RGBA");
        if (!korumi::check_encoder_size(v.width, v.height, korumi::most_permissive_bits))
            fail("direct colours within the limits of 16 colours");
    }
    if (v.kind == BmpVariant::Kind::picture) {
        check_picture(v.picture);
        if (!korumi::check_encoder_size(v.picture.width, v.picture.height, v.picture.bits))
            fail("a picture within the limits of its depth");
        // Larger pictures skip the encoding, which bounds it to 65,536 pixels an input.
        if (v.picture.width <= 256 && v.picture.height <= 256) {
            std::vector<std::uint8_t> mag;
            korumi::OutputSink sink = korumi::OutputSink::memory(mag);
            const std::string text = korumi::build_header_text({"FUZZ", "VARIANT", ""});
            // Only success is checked here; the MAG bytes are not decoded again.
            if (!korumi::encode_mag(v.picture, text, sink, {true})) fail("a picture read encodes");
        }
    }
    return 0;
}
