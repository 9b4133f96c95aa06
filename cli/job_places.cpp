/*
 * Reaches a job's input and output either through directories held open or, when the job has none,
 * by plain names, a choice most methods make first. The constructor takes a use of each held
 * directory; the levels below the output's one are opened on demand by open_output_directory() and
 * then kept. pending_output() does not open them, so a successful make_output_directory() has to
 * come before it.
 */
#include "job_places.hpp"

#include <cerrno>

#include "abandoned_dirs.hpp"

namespace korumi::cli {

JobPlaces::JobPlaces(const Job& job) : job_(job) {
    if (job.input_dir) input_ = job.input_dir->use();
    if (job.output_dir) {
        output_ = job.output_dir->use();
        output_error_ = output_.error();
    }
}

std::optional<DirAt> JobPlaces::input_at() const {
    if (!input_) return std::nullopt;
    return input_.at();
}

std::optional<DirAt> JobPlaces::output_at() const {
    if (!output_) return std::nullopt;
    if (job_.output_below.empty()) return output_.at();
    if (!below_open_) return std::nullopt;
    return DirAt{below_.fd.get(), below_path_};
}

InputFile JobPlaces::open_input() const {
    if (!job_.input_dir) return cli::open_input(job_.input);
    if (!input_) {
        // A directory that failed to open is handed on as the input's own error.
        InputFile in;
        in.error = input_.error();
        return in;
    }
    return open_input_at(input_.at(), job_.input_name);
}

std::uint64_t JobPlaces::input_size() const {
    if (!job_.input_dir) return regular_size(job_.input);
    return input_ ? regular_size_at(input_.at(), job_.input_name) : 0;
}

int JobPlaces::open_output_directory(bool make) {
    if (!job_.output_dir) return 0;
    if (!output_) return output_error_;
    // Success is remembered but failure is not, so a call without `make` that found a level
    // missing can be followed by one that makes it.
    if (job_.output_below.empty() || below_open_) return 0;
    OpenedDirectory current;
    std::string path = output_.at().path;
    int fd = output_.at().fd;
    for (const std::string& part : job_.output_below) {
        const DirAt at{fd, path};
        if (make) {
            const int e = make_directory_at(at, part);
            // EEXIST is no failure: the level may be there from an earlier job, and the open below
            // decides whether it can be used.
            if (e != 0 && e != EEXIST) return e;
        }
        OpenedDirectory next = open_directory_at(at, part, DirectoryUse::names);
        if (next.error) return next.error;
        path = name_in(at, part);
        // `current` owns the descriptor in `fd`, so it is replaced only once the next level is
        // open. For the parts "a", "b", "a" is opened from DIR and "b" from "a".
        current = std::move(next);
        fd = current.fd.get();
    }
    // Stored only after the last level has opened: a failure on the way leaves output_at() empty.
    below_ = std::move(current);
    below_path_ = std::move(path);
    below_open_ = true;
    return 0;
}

Standing JobPlaces::output_standing() {
    if (!job_.output_dir) return stand(job_.output);
    // The errno is dropped here; make_output_directory() is the call that returns it.
    if (open_output_directory(false) != 0) return {};
    return stand_at(*output_at(), job_.output_name);
}

bool JobPlaces::output_is_input() {
    if (!job_.output_dir || !job_.input_dir) return same_file(job_.input, job_.output);
    const std::optional<DirAt> in = input_at();
    if (!in || open_output_directory(false) != 0) return false;
    const std::optional<FileKey> a = file_key_at(*in, job_.input_name);
    const std::optional<FileKey> b = file_key_at(*output_at(), job_.output_name);
    // Both keys are needed, so an output that has none is not taken for the input.
    return a && b && *a == *b;
}

UniqueFd JobPlaces::open_own_output() {
    if (!job_.output_dir) return open_own_file(job_.output);
    if (open_output_directory(false) != 0) return {};
    return open_own_file_at(*output_at(), job_.output_name);
}

int JobPlaces::make_output_directory() {
    return open_output_directory(job_.make_parent);
}

std::unique_ptr<PendingOutput> JobPlaces::pending_output(mode_t mode) {
    if (!job_.output_dir) return std::make_unique<PendingOutput>(job_.output, mode);
    const DirAt at = *output_at();
    remove_abandoned_once(at);
    return std::make_unique<PendingOutput>(at, job_.output_name, mode);
}

}  // namespace korumi::cli
