/*
 * Reports what the build was compiled with, as text for --version and as the reducer that the
 * option parser tests for null. KORUMI_WITH_IMAGEQUANT selects one of two sets of definitions, so
 * callers need no conditional code of their own. The PNG part is asked of png_codec_name() at run
 * time instead.
 */
#include "build_features.hpp"

#include "png_codec.hpp"
#include "system.hpp"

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

// A null `part` marks a feature as absent: "colour reduction" with nullptr gives "colour
// reduction: not part of this build".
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

std::string build_licence_text() {
    return std::string(
               "This program links libimagequant and is under the GPL-3.0-or-later;\n"
               "its library is under the MIT License: see the file ") +
           system_texts.licence_file + ".\n";
}
#else
const picture::ColourReducer* build_colour_reducer() {
    return nullptr;
}

std::string build_licence_text() {
    return std::string(
               "This program is built without colour reduction (libimagequant) and is "
               "under\nthe MIT License, as its library is: see the file ") +
           system_texts.licence_file + ".\n";
}
#endif

}  // namespace korumi::cli
