#include "korumi/mag_limits.hpp"

#include <cstdio>

namespace korumi {
namespace {

enum class Limit { none, empty, side, width, flag_a };

Limit broken_limit(std::uint32_t width, std::uint32_t height, unsigned bits) {
    if (width == 0 || height == 0) return Limit::empty;
    if (width > mag_max_side || height > mag_max_side) return Limit::side;
    const EncoderLimits& l = encoder_limits(bits);
    if (width > l.max_width) return Limit::width;
    const std::uint32_t flag_width = LineGeometry::from_width(width, l.bits).flag_width;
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
        if (i > 0 && (count - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// 2,097,088 as "2.1 million".
std::string millions(std::uint64_t n) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f million", static_cast<double>(n) / 1e6);
    return text;
}

std::string colours_of(unsigned bits) {
    return bits == 8 ? "256 colours" : "16 colours";
}

}  // namespace

Result check_encoder_size(std::uint32_t width, std::uint32_t height, unsigned bits) {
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

std::string encoder_size_refusal(std::uint32_t width, std::uint32_t height, unsigned bits,
                                 bool depth_known) {
    const Limit broken = broken_limit(width, height, bits);
    const std::string size = grouped(width) + " x " + grouped(height);
    if (broken == Limit::none) return {};
    if (broken == Limit::empty) return "a picture of " + size + " pixels has no pixels";
    if (broken == Limit::side) {
        return size + " is more than a MAG file holds: at most " + grouped(mag_max_side) +
               " pixels a side; try a smaller picture";
    }
    const EncoderLimits& l = encoder_limits(bits);
    const std::string at = depth_known ? " at " + colours_of(l.bits) : ", even at 16 colours";
    std::string out = size + (depth_known ? " at " + colours_of(l.bits) : std::string()) +
                      " is more than this format's encoder takes: ";
    if (broken == Limit::width)
        out += "at most " + grouped(l.max_width) + " pixels wide" + at;
    else
        out += "at most about " + millions(l.max_pixels()) + " pixels" + at;
    const bool fewer_colours_help =
        depth_known && l.bits == 8 && broken_limit(width, height, 4) == Limit::none;
    return out + (fewer_colours_help ? "; try 16 colours or a smaller picture"
                                     : "; try a smaller picture");
}

}  // namespace korumi
