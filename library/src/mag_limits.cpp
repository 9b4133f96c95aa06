/*
 * Decides whether the encoder takes a picture of a given size and depth, and words the refusal if
 * not. broken_limit alone tests the limits; check_encoder_size turns its answer into an error and
 * encoder_size_refusal into a sentence, so for the same arguments the two agree.
 */
#include "korumi/mag_limits.hpp"

#include <cstdio>

#include "korumi/translation.hpp"

namespace korumi {
namespace {

enum class Limit { none, empty, side, width, flag_a };

// Gives the first limit broken, and the order shapes the message: a side too long for the file
// format is reported as that, even where the encoder's own width limit is broken too.
Limit broken_limit(std::uint32_t width, std::uint32_t height, unsigned bits) {
    if (width == 0 || height == 0) return Limit::empty;
    if (width > mag_max_side || height > mag_max_side) return Limit::side;
    const EncoderLimits& l = encoder_limits(bits);
    if (width > l.max_width) return Limit::width;
    const std::uint32_t flag_width = LineGeometry::from_width(width, l.bits).flag_width;
    // Multiplied in 64 bits, so that the product cannot wrap and slip under the limit.
    if (std::uint64_t{flag_width} * height > l.max_flag_bytes) return Limit::flag_a;
    return Limit::none;
}

// 1234567 as "1,234,567". (Through snprintf: std::to_string would put a symbol of the
// standard library among the shared library's exports.)
std::string grouped(std::uint64_t n) {
    char digits[24];
    const int count =
        std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(n));
    std::string out;
    for (int i = 0; i < count; ++i) {
        // A comma goes before a digit when the digits left, itself included, are a multiple of 3:
        // in 1234567 before the 2 (6 left) and the 5 (3 left). `i > 0` keeps 123456 from starting
        // with one.
        if (i > 0 && (count - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// 2,097,088 as "2.1 million".
std::string millions(std::uint64_t n) {
    char number[32];
    // Rounded to one decimal, which is why the sentences that use it say "about".
    std::snprintf(number, sizeof number, "%.1f", static_cast<double>(n) / 1e6);
    return translated("%s million", number);
}

const char* colours_of(unsigned bits) {
    return bits == 8 ? translate("256 colours") : translate("16 colours");
}

}  // namespace

Result check_encoder_size(std::uint32_t width, std::uint32_t height, unsigned bits) {
    // Without a default case, a compiler can warn when a new Limit is not handled here.
    switch (broken_limit(width, height, bits)) {
        case Limit::none:
            return {};
        case Limit::empty:
            return Error::bad_dimensions;
        case Limit::side:
        case Limit::width:
        case Limit::flag_a:
            break;
    }
    return Error::too_large;
}

// Empty when the size is within the limits. The checks run from the general to the particular: no
// pixels, then the file format's side limit, which no change of depth helps, then the encoder's
// limits for the depth.
std::string encoder_size_refusal(std::uint32_t width, std::uint32_t height, unsigned bits,
                                 bool depth_known) {
    const Limit broken = broken_limit(width, height, bits);
    if (broken == Limit::none) return {};
    const std::string size = grouped(width) + " x " + grouped(height);
    if (broken == Limit::empty) return translated("a picture of %s pixels has no pixels", size);
    if (broken == Limit::side) {
        return translated(
            "%s is more than a MAG file holds: at most %s pixels a side; try a smaller picture",
            size, grouped(mag_max_side));
    }
    const EncoderLimits& l = encoder_limits(bits);
    // Advises 16 colours only where that would work: the depth is known to be 256 colours and the
    // same size breaks no limit at 4 bits.
    const bool fewer_colours_help =
        depth_known && l.bits == 8 && broken_limit(width, height, 4) == Limit::none;
    const char* advice = fewer_colours_help ? translate("try 16 colours or a smaller picture")
                                            : translate("try a smaller picture");
    // One whole sentence for each case, so that a translation can order its parts freely.
    if (depth_known) {
        if (broken == Limit::width)
            return translated(
                "%s at %s is more than this format's encoder takes: at most %s pixels wide at "
                "%s; %s",
                size, colours_of(l.bits), grouped(l.max_width), colours_of(l.bits), advice);
        return translated(
            "%s at %s is more than this format's encoder takes: at most about %s pixels at %s; "
            "%s",
            size, colours_of(l.bits), millions(l.max_pixels()), colours_of(l.bits), advice);
    }
    // From here on the depth is unknown and the text says "even at 16 colours" whatever `bits` is,
    // so such a caller must pass 4 for the figures to match the words.
    if (broken == Limit::width)
        return translated(
            "%s is more than this format's encoder takes: at most %s pixels wide, even at 16 "
            "colours; %s",
            size, grouped(l.max_width), advice);
    return translated(
        "%s is more than this format's encoder takes: at most about %s pixels, even at 16 "
        "colours; %s",
        size, millions(l.max_pixels()), advice);
}

}  // namespace korumi
