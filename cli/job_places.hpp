// The directories one job works in, held while it runs: the input's, and the output's
// (with -r -d the layout's directory below -d DIR, opened one level at a time and never
// through a link, and made where it is missing). Every name of the job is looked at,
// opened and made relative to them; a job whose names have no directory to hold (see
// Job) goes by the names.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "held_directory.hpp"
#include "job_list.hpp"
#include "system.hpp"

namespace korumi::cli {

class JobPlaces {
public:
    explicit JobPlaces(const Job& job);

    InputFile open_input() const;
    // The size of the input when it is a regular file, 0 otherwise.
    std::uint64_t input_size() const;
    // What stands under the output's name: nothing while its directory is missing.
    Standing output_standing();
    // The output's name leads to the input file.
    bool output_is_input();
    // thumbnail: the output opened to be written in place, when it is a file of this user
    // that open_own_file() takes.
    UniqueFd open_own_output();
    // Makes the output's directories where they are missing (-r -d); 0 or the errno.
    int make_output_directory();
    // The hidden output beside the destination, in the directory the job holds.
    std::unique_ptr<PendingOutput> pending_output(mode_t mode);

private:
    // The output's directory, opened (and with `make`, made) below the one held; 0 or the
    // errno.
    int open_output_directory(bool make);
    std::optional<DirAt> input_at() const;
    std::optional<DirAt> output_at() const;

    const Job& job_;
    HeldDirectory::Use input_;
    HeldDirectory::Use output_;
    int output_error_ = 0;
    // -r -d: the directory below -d DIR, once opened.
    OpenedDirectory below_;
    std::string below_path_;
    bool below_open_ = false;
};

}  // namespace korumi::cli
