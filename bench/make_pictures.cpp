// Writes a batch of generated BMP files for bench/batch: make_pictures DIR COUNT [WIDTH HEIGHT]
// The pictures take turns in kind (flat, dithered, noise) and depth (16, 256 colours).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "corpus.hpp"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: make_pictures DIR COUNT [WIDTH HEIGHT]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int count = std::atoi(argv[2]);
    const int width = argc == 5 ? std::atoi(argv[3]) : 640;
    const int height = argc == 5 ? std::atoi(argv[4]) : 400;
    using korumi::bench::Kind;
    const Kind kinds[] = {Kind::flat, Kind::dithered, Kind::noise};
    // Six distinct pictures, written again and again under their own names.
    std::vector<std::vector<std::uint8_t>> pictures;
    for (unsigned bits : {4u, 8u}) {
        for (Kind kind : kinds)
            pictures.push_back(korumi::bench::generate_bmp(width, height, bits, kind));
    }
    for (int i = 0; i < count; ++i) {
        const auto& bmp = pictures[static_cast<std::size_t>(i) % pictures.size()];
        char name[32];
        std::snprintf(name, sizeof name, "/p%05d.bmp", i);
        std::ofstream out(dir + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bmp.data()),
                  static_cast<std::streamsize>(bmp.size()));
        if (!out) {
            std::fprintf(stderr, "make_pictures: cannot write %s%s\n", dir.c_str(), name);
            return 1;
        }
    }
    return 0;
}
