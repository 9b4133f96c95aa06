// A stand-in for the conversion library without the conversion function.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) std::int16_t WEP(std::int16_t) {
    return 1;
}
