// The C exports: one conversion at a time for the whole process, every failure -1.
#include "korumi.h"
#include "korumi/busy_guard.hpp"
#include "korumi/convert.hpp"

namespace korumi {

ConversionGate& export_gate() {
    static ConversionGate gate;
    return gate;
}

}  // namespace korumi

namespace {

template <typename Convert>
int16_t run_exported(Convert&& convert) {
    return korumi::run_exclusive(korumi::export_gate(), convert).ok() ? 0 : -1;
}

const char* text_or_empty(const char* text) {
    return text ? text : "";
}

}  // namespace

extern "C" {

int16_t WEP(int16_t /*reason*/) {
    return 1;
}

int16_t CNV_TOMAG(const char* bmp_path, const char* mag_path, const char* header_text,
                  const char* temp_dir) {
    if (!bmp_path || !mag_path) return -1;
    return run_exported([&] {
        return korumi::encode_mag(
            {bmp_path, mag_path, text_or_empty(header_text), text_or_empty(temp_dir)});
    });
}

int16_t CNV_TOBMP(const char* mag_path, const char* bmp_path) {
    if (!mag_path || !bmp_path) return -1;
    return run_exported([&] { return korumi::decode_bmp({mag_path, bmp_path}); });
}

}  // extern "C"
