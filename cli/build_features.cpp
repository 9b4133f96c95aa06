#include "build_features.hpp"

#include "png_codec.hpp"

#ifdef KORUMI_WITH_IMAGEQUANT
#include "imagequant_reducer.hpp"
#endif

namespace korumi::cli {

namespace {

#ifdef KORUMI_WITH_IMAGEQUANT
constexpr const char* reducer_name = "libimagequant";
#else
constexpr const char* reducer_name = nullptr;
#endif

std::string feature_line(const char* feature, const char* part) {
    return std::string(feature) + ": " + (part ? part : "not part of this build") + "\n";
}

}  // namespace

std::string build_features_text() {
    return feature_line("PNG files", picture::png_codec_name()) +
           feature_line("colour reduction", reducer_name);
}

#ifdef KORUMI_WITH_IMAGEQUANT
const picture::ColourReducer* build_colour_reducer() {
    return &picture::imagequant_reducer();
}

const char* build_licence_text() {
    return "This program links libimagequant and is under the GPL-3.0-or-later;\n"
           "its library is under the MIT License: see the file LICENSE.\n";
}
#else
const picture::ColourReducer* build_colour_reducer() {
    return nullptr;
}

const char* build_licence_text() {
    return "This program is built without colour reduction (libimagequant) and is under\n"
           "the MIT License, as its library is: see the file LICENSE.\n";
}
#endif

}  // namespace korumi::cli
