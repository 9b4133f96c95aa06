// korumi.Error from the C++ side: a conversion's failure (the library's code and its
// message) or a refusal of the picture layer (its reason, with no code), thrown as a
// Refusal and turned into the Python exception once the GIL is held again.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "korumi/error.hpp"

namespace korumi::python {

class Refusal : public std::runtime_error {
public:
    Refusal(std::string reason, std::optional<Error> code)
        : std::runtime_error(reason), code_(code) {}
    const std::optional<Error>& code() const { return code_; }

private:
    std::optional<Error> code_;
};

// Throws the failure of `result` (which must not be ok).
[[noreturn]] void throw_result(const Result& result);
// Throws a refusal that the library gives no code for.
[[noreturn]] void throw_reason(std::string reason, std::optional<Error> code = std::nullopt);

// Raises korumi.Error for every Refusal that leaves a function of the module.
void register_errors(pybind11::module_& module);

}  // namespace korumi::python
