#include "descriptor_budget.hpp"

#include <algorithm>

#include "held_directory.hpp"
#include "system.hpp"

namespace korumi::cli {
namespace {

// Of the descriptors free, this share at most goes to directories not in use, and never
// more than `most_kept` (a tree of more directories reopens some of them as it goes).
constexpr std::size_t kept_share = 16;
constexpr std::size_t most_kept = 64;
std::size_t kept_directories = most_kept;

std::size_t free_descriptors() {
    const std::size_t limit = descriptor_limit();
    const std::size_t in_use = descriptors_in_use();
    return limit > in_use ? limit - in_use : 0;
}

}  // namespace

void share_descriptors_with_directories() {
    kept_directories = std::clamp<std::size_t>(free_descriptors() / kept_share, 1, most_kept);
    HeldDirectory::keep_idle(kept_directories);
}

unsigned jobs_within_descriptors(unsigned wanted, std::string& why) {
    // The directories kept open may still grow to their number, and one more is spare.
    const std::size_t room = free_descriptors();
    const std::size_t reserved = kept_directories + 1;
    const std::size_t fit = room > reserved ? (room - reserved) / descriptors_per_job : 0;
    if (fit >= wanted) return wanted;
    const unsigned jobs = static_cast<unsigned>(std::max<std::size_t>(fit, 1));
    why = "only " + std::to_string(descriptor_limit()) + " files may be open at once";
    return jobs;
}

}  // namespace korumi::cli
