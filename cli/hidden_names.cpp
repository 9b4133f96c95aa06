/*
 * Chooses the prefix by byte length; exactly 200 still keeps the name.
 */
#include "hidden_names.hpp"

namespace korumi::cli {

std::string hidden_output_prefix(const std::string& name) {
    return name.size() <= longest_named_hidden ? "." + name + ".korumi-" : ".korumi-";
}

}  // namespace korumi::cli
