// A program of a C++ user: converts a BMP fixture to MAG and back through the installed
// C++ API (libkorumi.so and korumi/*.hpp) and checks what the API reports.
//
//   api_round_trip FIXTURE.bmp WORK_DIR
//
// Checks: both conversions succeed; the MAG file's header tells the fixture's size and
// depth and carries the texts; the BMP that comes back has the fixture's size and depth;
// a source that is no MAG file fails with Error::not_a_mag and a text.
#include <cstdio>
#include <cstdlib>
#include <korumi/bmp_info.hpp>
#include <korumi/convert.hpp>
#include <korumi/mag_format.hpp>
#include <korumi/mag_info.hpp>
#include <string>

namespace {

int failures = 0;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "api_round_trip: %s\n", what);
        ++failures;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: api_round_trip FIXTURE.bmp WORK_DIR\n");
        return 2;
    }
    const std::string fixture = argv[1];
    const std::string work = argv[2];
    const std::string mag_path = work + "/api.mag";
    const std::string bmp_path = work + "/api.bmp";

    korumi::BmpInfo source;
    if (!korumi::read_bmp_info(fixture, source) || !source.convertible) {
        std::fprintf(stderr, "api_round_trip: %s is no convertible BMP file\n", argv[1]);
        return 2;
    }

    const std::string header = korumi::build_header_text({"TEST", "USER", "from C++"});
    const korumi::Result encoded = korumi::encode_mag({fixture, mag_path, header, work});
    if (!encoded) std::fprintf(stderr, "api_round_trip: encode_mag: %s\n", encoded.text());
    check(encoded.ok(), "encode_mag failed");

    korumi::MagInfo mag;
    check(korumi::read_mag_info(mag_path, mag).ok(), "read_mag_info failed");
    check(mag.header.width() == source.width &&
              mag.header.height() == (source.height < 0 ? -source.height : source.height),
          "the MAG header tells another size");
    check(mag.header.colours_256() == (source.bit_count == 8),
          "the MAG header tells another depth");
    const std::string tail = " from C++";
    check(mag.machine_code == "TEST" && mag.comment.size() >= tail.size() &&
              mag.comment.compare(mag.comment.size() - tail.size(), tail.size(), tail) == 0,
          "the MAG texts differ");

    const korumi::Result decoded = korumi::decode_bmp({mag_path, bmp_path});
    if (!decoded) std::fprintf(stderr, "api_round_trip: decode_bmp: %s\n", decoded.text());
    check(decoded.ok(), "decode_bmp failed");
    korumi::BmpInfo back;
    check(korumi::read_bmp_info(bmp_path, back).ok() && back.convertible.ok(),
          "the BMP that came back is no convertible BMP");
    check(back.width == source.width && std::abs(back.height) == std::abs(source.height) &&
              back.bit_count == source.bit_count,
          "the BMP that came back has another size or depth");

    const korumi::Result refused = korumi::decode_bmp({fixture, work + "/none.bmp"});
    check(refused.error() == korumi::Error::not_a_mag && refused.text() != nullptr &&
              *refused.text() != '\0',
          "decoding a BMP file did not fail with not_a_mag");

    if (failures == 0)
        std::printf("api_round_trip: %dx%d: both ways\n", source.width, source.height);
    return failures == 0 ? 0 : 1;
}
