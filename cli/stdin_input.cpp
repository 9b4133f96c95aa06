/*
 * Takes a descriptor into memory block by block, and after each read checks that the bytes can
 * still begin one of the accepted signatures. A wrong start, a read error or too much data ends
 * the loop through one refusal path that empties the buffer. At the end of the stream a signature
 * must be there in full.
 */
#include "stdin_input.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "korumi/error.hpp"
#include "korumi/translation.hpp"
#include "system.hpp"

namespace korumi::cli {
namespace {

constexpr std::size_t read_block = 64 * 1024;

// Whether the bytes read so far can still be the start of a file with this signature.
bool may_begin(const std::vector<std::uint8_t>& bytes, std::string_view signature) {
    // Only the shorter length is compared: "MAK" may still begin "MAKI02  ", and no bytes at all
    // may begin anything.
    const std::size_t n = std::min(bytes.size(), signature.size());
    return std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n),
                      signature.begin(),
                      [](std::uint8_t b, char c) { return b == static_cast<std::uint8_t>(c); });
}

bool fully_matches(const std::vector<std::uint8_t>& bytes, std::string_view signature) {
    return bytes.size() >= signature.size() && may_begin(bytes, signature);
}

// What standard input is not, in the words of the library's own refusals.
std::string not_the_kind(const std::vector<std::string_view>& signatures) {
    const bool bmp = std::find(signatures.begin(), signatures.end(), "BM") != signatures.end();
    const bool mag =
        std::find(signatures.begin(), signatures.end(), "MAKI02  ") != signatures.end();
    if (bmp && mag) return translate("neither a BMP nor a MAG file");
    if (mag) return translate(error_text(Error::not_a_mag));
    if (bmp) return translate(error_text(Error::not_a_bmp));
    return translate("not a file of a known kind");
}

}  // namespace

StdinBytes read_stdin_input(int fd, const std::vector<std::string_view>& signatures) {
    StdinBytes in;
    std::vector<std::uint8_t>& bytes = in.bytes;
    const auto refuse = [&](std::string reason) {
        bytes.clear();
        bytes.shrink_to_fit();
        in.error = std::move(reason);
        // The lambda holds the result by reference, so without the move the return would copy it.
        return std::move(in);
    };
    const auto wrong_kind = [&] {
        // Set before refuse(), which moves the result out.
        in.wrong_signature = true;
        return refuse(not_the_kind(signatures));
    };
    const auto still_possible = [&] {
        return std::any_of(signatures.begin(), signatures.end(),
                           [&](std::string_view s) { return may_begin(bytes, s); });
    };
    for (;;) {
        const std::size_t had = bytes.size();
        // Past the limit by one byte at most: that byte says there was more.
        const std::size_t room = std::min(read_block, stdin_limit + 1 - had);
        bytes.resize(had + room);
        int e = 0;
        const long long n = read_some(fd, bytes.data() + had, room, e);
        if (n < 0) {
            bytes.resize(had);
            return refuse(std::string(translate("read error")) + ": " + os_error_text(e));
        }
        bytes.resize(had + static_cast<std::size_t>(n));
        // Comes before the end test, but an empty stream passes it and is refused after the loop.
        if (!still_possible()) return wrong_kind();
        if (n == 0) break;
        if (bytes.size() > stdin_limit)
            return refuse(translated("more than %s MiB on standard input",
                                     std::to_string(stdin_limit >> 20)));
    }
    const bool matched = std::any_of(signatures.begin(), signatures.end(),
                                     [&](std::string_view s) { return fully_matches(bytes, s); });
    // Catches streams that ended inside a signature, such as a lone "B".
    if (!matched) return wrong_kind();
    return in;
}

}  // namespace korumi::cli
