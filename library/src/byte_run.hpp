// byte_run: bytes of a section that are ready to be taken, handed from where they are held
// (a section reader's block, a stream's buffer) to the line decoder, which moves `data`
// on past what it takes.
#pragma once

#include <cstdint>

namespace korumi {

struct ByteRun {
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
};

}  // namespace korumi
