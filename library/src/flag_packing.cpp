#include "flag_packing.hpp"

#include <cstring>

namespace korumi {

std::uint32_t pack_line(const std::uint8_t* line, const std::uint8_t* above,
                        std::uint32_t flag_width, FlagABuilder& flag_a, std::uint8_t* flag_b) {
    std::uint32_t count = 0;
    for (std::uint32_t k = 0; k < flag_width; ++k) {
        const std::uint8_t c = above ? static_cast<std::uint8_t>(line[k] ^ above[k]) : line[k];
        flag_a.push(c != 0);
        if (c != 0) flag_b[count++] = c;
    }
    return count;
}

static Result pack_in_memory(const EncodePlan& plan, PackingInputs& io, FlagABuilder& flag_a) {
    const std::uint32_t flag_width = plan.geometry.flag_width;
    const std::uint8_t* above = nullptr;
    for (std::uint32_t y = 0; y < plan.height; ++y) {
        const std::uint8_t* line = io.flags.data() + std::size_t{y} * flag_width;
        io.flag_b_size +=
            pack_line(line, above, flag_width, flag_a, io.flag_b.data() + io.flag_b_size);
        above = line;
    }
    if (io.flag_b_size % 2 != 0) io.flag_b.data()[io.flag_b_size++] = 0;
    return {};
}

// The flag block serves as two lines: the line above first, the current line after it.
static Result pack_from_file(const EncodePlan& plan, PackingInputs& io, FlagABuilder& flag_a) {
    const std::uint32_t flag_width = plan.geometry.flag_width;
    std::uint8_t* above = io.flags.data();
    std::uint8_t* line = above + flag_width;
    for (std::uint32_t y = 0; y < plan.height; ++y) {
        if (io.flag_file->read(line, flag_width) < 0) return Error::read_error;
        const std::uint32_t count =
            pack_line(line, y == 0 ? nullptr : above, flag_width, flag_a, io.flag_b.data());
        if (io.flag_b_file->write(io.flag_b.data(), count) < 0) return Error::write_error;
        io.flag_b_size += count;
        std::memcpy(above, line, flag_width);
    }
    if (io.flag_b_size % 2 != 0) {
        const std::uint8_t pad = 0;
        if (io.flag_b_file->write(&pad, 1) < 0) return Error::write_error;
        ++io.flag_b_size;
    }
    return {};
}

Result flag_packing(const EncodePlan& plan, PackingInputs& io) {
    io.flag_b_size = 0;
    FlagABuilder flag_a(io.flag_a.data());
    return io.flag_file ? pack_from_file(plan, io, flag_a) : pack_in_memory(plan, io, flag_a);
}

}  // namespace korumi
