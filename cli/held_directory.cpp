#include "held_directory.hpp"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>
#include <vector>

namespace korumi::cli {
namespace {

// The directories of the process that are open and not in use, the least recently used
// first, and how many of them stay open.
struct Idle {
    std::mutex mutex;
    std::list<HeldDirectory*> open;
    std::size_t kept = 64;
};

Idle& idle() {
    static Idle* const list = new Idle;  // never destroyed: directories may outlive main()
    return *list;
}

}  // namespace

HeldDirectory::HeldDirectory(Private, std::shared_ptr<HeldDirectory> parent, std::string name,
                             std::string path, DirectoryUse use)
    : parent_(std::move(parent)), name_(std::move(name)), path_(std::move(path)), use_(use) {}

HeldDirectory::~HeldDirectory() {
    const std::lock_guard lock(idle().mutex);
    if (idle_) idle().open.erase(idle_at_);
}

std::shared_ptr<HeldDirectory> HeldDirectory::named(const std::string& path, DirectoryUse use) {
    return std::make_shared<HeldDirectory>(Private{}, nullptr, path, path, use);
}

std::shared_ptr<HeldDirectory> HeldDirectory::below(const std::shared_ptr<HeldDirectory>& parent,
                                                    const std::string& name, DirectoryUse use,
                                                    int& error) {
    auto child =
        std::make_shared<HeldDirectory>(Private{}, parent, name, joined(parent->path_, name), use);
    const std::lock_guard lock(idle().mutex);
    if (const int e = child->open_locked()) {
        error = e;
        return nullptr;
    }
    return child;
}

void HeldDirectory::pin() {
    const std::lock_guard lock(idle().mutex);
    pinned_ = true;
    if (idle_) {
        idle().open.erase(idle_at_);
        idle_ = false;
    }
}

void HeldDirectory::keep_idle(std::size_t count) {
    const std::lock_guard lock(idle().mutex);
    idle().kept = std::max<std::size_t>(1, count);
}

// Opens what of the chain from the nearest open directory (or one named by the caller)
// down to this one is closed. Each directory opened is checked against the one first
// opened under its name; the ones above this one are left idle.
int HeldDirectory::open_locked() {
    Idle& list = idle();
    std::vector<HeldDirectory*> chain;
    for (HeldDirectory* d = this;; d = d->parent_.get()) {
        chain.push_back(d);
        if (d->fd_ || !d->parent_) break;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        HeldDirectory& d = **it;
        if (d.idle_) {  // used again: the most recently used now
            list.open.erase(d.idle_at_);
            d.idle_ = false;
        }
        if (!d.fd_) {
            OpenedDirectory opened =
                d.parent_ ? open_directory_at(DirAt{d.parent_->fd_.get(), d.parent_->path_},
                                              d.name_, d.use_)
                          : open_directory(d.name_, d.use_);
            if (opened.error) return opened.error;
            if (d.known_ && !(opened.key == d.key_)) return ENOENT;
            d.key_ = opened.key;
            d.known_ = true;
            d.fd_ = std::move(opened.fd);
        }
        if (d.users_ == 0 && !d.pinned_) {
            d.idle_at_ = list.open.insert(list.open.end(), &d);
            d.idle_ = true;
        }
    }
    // This one, about to be used, is the most recently used: at least one is kept.
    close_beyond_kept();
    return 0;
}

// The least recently used directories beyond the number kept are closed.
void HeldDirectory::close_beyond_kept() {
    Idle& list = idle();
    while (list.open.size() > list.kept) {
        HeldDirectory* oldest = list.open.front();
        list.open.pop_front();
        oldest->idle_ = false;
        oldest->fd_ = UniqueFd();
    }
}

HeldDirectory::Use HeldDirectory::use() {
    Use use;
    const std::lock_guard lock(idle().mutex);
    if (const int e = open_locked()) {
        use.error_ = e;
        return use;
    }
    if (idle_) {
        idle().open.erase(idle_at_);
        idle_ = false;
    }
    ++users_;
    use.held_ = shared_from_this();
    return use;
}

void HeldDirectory::release_locked() {
    if (--users_ > 0 || pinned_ || !fd_) return;
    idle_at_ = idle().open.insert(idle().open.end(), this);
    idle_ = true;
    close_beyond_kept();
}

HeldDirectory::Use::Use(Use&& other) noexcept
    : held_(std::move(other.held_)), error_(other.error_) {}

HeldDirectory::Use& HeldDirectory::Use::operator=(Use&& other) noexcept {
    if (this != &other) {
        reset();
        held_ = std::move(other.held_);
        error_ = other.error_;
    }
    return *this;
}

HeldDirectory::Use::~Use() {
    reset();
}

// The directory itself may go with the last reference, which takes the lock again: it is
// dropped after the lock.
void HeldDirectory::Use::reset() {
    if (!held_) return;
    {
        const std::lock_guard lock(idle().mutex);
        held_->release_locked();
    }
    held_.reset();
}

}  // namespace korumi::cli
