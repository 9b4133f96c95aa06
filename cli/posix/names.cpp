// The conventions of names on POSIX: the shell has expanded the wildcards before the
// program starts, and a name is the bytes it is.
#include "system.hpp"

namespace korumi::cli {

const NameConventions name_conventions = {false};

OperandNames expand_operand(const std::string& operand) {
    return {{operand}, {}};
}

ListReading list_reading() {
    return {};
}

bool held_by_another_program(const std::string&) {
    return false;
}

}  // namespace korumi::cli
