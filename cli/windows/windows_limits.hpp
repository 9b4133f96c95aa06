// What the Windows build of korumi does not do, in the words its messages use.
#pragma once

namespace korumi::cli {

inline constexpr const char* png_unavailable =
    "PNG files are not part of the Windows build (it is made without libspng)";

}  // namespace korumi::cli
