// A POSIX program is started from a terminal that stays when it ends.
#include "system.hpp"

namespace korumi::cli {

bool console_closes_with_program() {
    return false;
}

void wait_for_key() {}

}  // namespace korumi::cli
