/*
 * Finds private directories that earlier runs left in a directory and hands each one to
 * remove_if_abandoned(), which decides whether it goes. private_dir_name() picks the candidates by
 * the form of their names alone. A process-wide set of device and file numbers, guarded by a
 * mutex, lets only the first call for a directory do the work.
 */
#include "abandoned_dirs.hpp"

#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace korumi::cli {
namespace {

constexpr std::size_t suffix_size = 6;

bool random_suffix(std::string_view text) {
    if (text.size() != suffix_size) return false;
    for (const char c : text)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

// The directories of this run already looked at.
struct Looked {
    std::mutex mutex;
    std::set<std::pair<std::uint64_t, std::uint64_t>> keys;
};

Looked& looked() {
    static Looked* const set = new Looked;  // never destroyed: workers may still use it
    return *set;
}

}  // namespace

// ".a.korumi-Ab12Cd" leaves the head ".a." and passes; "..korumi-Ab12Cd" leaves ".." and fails, as
// no NAME stands between the dots.
bool private_dir_name(std::string_view name) {
    if (name.size() <= suffix_size || !random_suffix(name.substr(name.size() - suffix_size)))
        return false;
    const std::string_view stem = name.substr(0, name.size() - suffix_size);
    if (stem == "korumi.") return true;
    // ".korumi-", or "." NAME ".korumi-".
    constexpr std::string_view tail = "korumi-";
    if (!stem.ends_with(tail)) return false;
    const std::string_view head = stem.substr(0, stem.size() - tail.size());
    return head == "." || (head.size() > 2 && head.front() == '.' && head.back() == '.');
}

void remove_abandoned_once(DirAt dir) {
    const std::optional<FileKey> key = file_key_at(dir, ".");
    if (!key) return;
    {
        // The key goes in before the listing and the lock ends with this block, so other workers
        // never wait for a removal.
        Looked& set = looked();
        const std::lock_guard lock(set.mutex);
        if (!set.keys.emplace(key->device, key->file).second) return;
    }
    std::vector<DirEntry> entries;
    if (read_directory(
            dir, [](std::string_view) { return false; }, entries) != 0)
        return;
    for (const DirEntry& entry : entries)
        if (entry.directory && private_dir_name(entry.name)) remove_if_abandoned(dir, entry.name);
}

}  // namespace korumi::cli
