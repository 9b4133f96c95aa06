#include "cli_support.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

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

std::map<std::string, Bytes> tree_contents(const std::string& root) {
    std::map<std::string, Bytes> files;
    for (const std::string& f : tree_files(root)) files[f] = read_file(root + "/" + f);
    return files;
}

std::string tree_differences(const std::map<std::string, Bytes>& expected,
                             const std::map<std::string, Bytes>& actual) {
    std::string out;
    for (const auto& [name, bytes] : expected) {
        const auto it = actual.find(name);
        if (it == actual.end())
            out += name + ": missing\n";
        else if (it->second != bytes)
            out += name + ": different\n";
    }
    for (const auto& [name, bytes] : actual)
        if (!expected.contains(name)) out += name + ": not expected\n";
    return out;
}

uid_t spare_uid() {
    return static_cast<uid_t>(40000 + ::getpid() % 20000);
}

void give_to(const std::string& root, uid_t uid) {
    EXPECT_EQ(::chown(root.c_str(), uid, uid), 0) << root;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        EXPECT_EQ(::lchown(e.path().c_str(), uid, uid), 0) << e.path();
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
