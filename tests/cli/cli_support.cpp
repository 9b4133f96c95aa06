#include "cli_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "korumi/convert.hpp"

namespace korumi::test {

Bytes small_bmp(int width, int height, unsigned bits, int seed) {
    const int colours = bits == 8 ? 256 : 16;
    Picture picture = make_picture(width, height, bits, [&](int x, int y) {
        // Runs and repeats, so that the encoder's copy flags are used, plus some noise.
        return ((x / 3 + y * seed) ^ (seed * 7 + (x * y) % 5)) % colours;
    });
    return make_bmp(picture);
}

std::set<std::string> tree_files(const std::string& root) {
    std::set<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (!e.is_directory()) files.insert(e.path().lexically_relative(root).string());
    return files;
}

Bytes api_mag(const Bytes& bmp, const std::string& header_text) {
    ScratchDir dir;
    write_file(dir.file("in.bmp"), bmp);
    const Result r = encode_mag({dir.file("in.bmp"), dir.file("out.mag"), header_text, dir.path()});
    EXPECT_TRUE(r.ok()) << r.text();
    return r.ok() ? read_file(dir.file("out.mag")) : Bytes{};
}

Bytes api_bmp(const Bytes& mag) {
    ScratchDir dir;
    write_file(dir.file("in.mag"), mag);
    const Result r = decode_bmp({dir.file("in.mag"), dir.file("out.bmp")});
    EXPECT_TRUE(r.ok()) << r.text();
    return r.ok() ? read_file(dir.file("out.bmp")) : Bytes{};
}

std::string as_string(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}
Bytes as_bytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

}  // namespace korumi::test
