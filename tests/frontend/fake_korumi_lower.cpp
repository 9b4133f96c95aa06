// A stand-in for the conversion library that exports its conversion in lower case and
// writes the four texts it was given, one to a line, into the MAG file.
#include <cstdint>
#include <cstdio>

extern "C" __attribute__((visibility("default"))) std::int16_t cnv_tomag(const char* bmp_path,
                                                                         const char* mag_path,
                                                                         const char* header_text,
                                                                         const char* temp_dir) {
    std::FILE* mag = std::fopen(mag_path, "wb");
    if (!mag) return -1;
    std::fprintf(mag, "%s\n%s\n%s\n%s\n", bmp_path, mag_path, header_text, temp_dir);
    std::fclose(mag);
    return 0;
}
