// The private directories that runs ended by SIGKILL (or by the end of Windows' process)
// leave behind: ".NAME.korumi-XXXXXX" (or ".korumi-XXXXXX") beside the outputs, and
// "korumi.XXXXXX" in the temporary directory. A run removes those of its user that no
// running process holds from each directory it makes a private directory in, before it
// makes the first one there (remove_if_abandoned() of system.hpp says which are).
#pragma once

#include <string_view>

#include "system.hpp"

namespace korumi::cli {

// Whether `name` has the form of one of the tool's private directories.
bool private_dir_name(std::string_view name);
// Removes the abandoned private directories in `dir`, the first time in a run that it
// is called for that directory. A directory whose entries cannot be listed (a drop box)
// is left as it is.
void remove_abandoned_once(DirAt dir);

}  // namespace korumi::cli
