// Reading an input file: the same on every system, over read_at (system.hpp).
#include "input_file.hpp"

#include <algorithm>
#include <cerrno>

namespace korumi::cli {

int read_prefix(int fd, std::size_t limit, std::vector<std::uint8_t>& bytes) {
    bytes.resize(limit);
    std::size_t have = 0;
    // A read may return fewer bytes than asked, so each turn goes on at offset `have`: after 10 of
    // 16 bytes it asks for 6 at offset 10.
    while (have < limit) {
        int error = 0;
        const long long n = read_at(fd, bytes.data() + have, limit - have, have, error);
        if (n < 0) {
            bytes.clear();
            return error;
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    // A file shorter than `limit` leaves an unread tail to cut off.
    bytes.resize(have);
    return 0;
}

int read_whole(int fd, std::size_t limit, std::vector<std::uint8_t>& bytes) {
    constexpr std::size_t block = 64 * 1024;
    bytes.clear();
    for (;;) {
        const std::size_t have = bytes.size();
        // One byte past the limit tells that there is more.
        const std::size_t room = std::min(block, limit + 1 - have);
        // `have` is at most `limit` here, so `room` is at least 1 and a read of 0 means the end.
        // With a limit of 100, a 100-byte file fits and a 101-byte one gives EFBIG.
        bytes.resize(have + room);
        int error = 0;
        const long long n = read_at(fd, bytes.data() + have, room, have, error);
        if (n < 0) {
            bytes.clear();
            return error;
        }
        bytes.resize(have + static_cast<std::size_t>(n));
        if (n == 0) return 0;
        if (bytes.size() > limit) {
            bytes.clear();
            return EFBIG;
        }
    }
}

}  // namespace korumi::cli
