/*
 * Carries failures from C++ to Python: throw_result and throw_reason raise a Refusal, and the
 * translator set up by register_errors turns it into the package's Error as the call returns to
 * Python. The same function gives the module last_error_code and error_text.
 */
#include "errors.hpp"

#include "korumi/mag_format.hpp"

namespace py = pybind11;

namespace korumi::python {

void throw_result(const Result& result) {
    throw Refusal(result.message(), result.error());
}

void throw_reason(std::string reason, std::optional<Error> code) {
    throw Refusal(std::move(reason), code);
}

void register_errors(py::module_& module) {
    // The exception class is korumi._error.Error (a ValueError with code and reason),
    // defined in Python so that the package's documentation and pickling are plain.
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            // Only a Refusal is caught; another exception leaves the lambda, and pybind11 offers
            // it to the next translator.
            if (thrown) std::rethrow_exception(thrown);
        } catch (const Refusal& refusal) {
            py::object error_class = py::module_::import("korumi._error").attr("Error");
            py::object code = py::none();
            // Without a code, as in a plain throw_reason, Python sees None.
            if (refusal.code()) code = py::int_(static_cast<int>(*refusal.code()));
            py::object error = error_class(refusal.what(), code);
            PyErr_SetObject(error_class.ptr(), error.ptr());
        }
    });
    module.attr("last_error_code") = static_cast<int>(last_error_value);
    module.def(
        "error_text",
        [](int code) -> py::object {
            // The range is checked on the int, before the cast to Error.
            if (code < 0 || code > static_cast<int>(last_error_value)) return py::none();
            return py::str(korumi::error_text(static_cast<Error>(code)));
        },
        py::arg("code"), "The library's text of an error code (None: no such code).");
}

}  // namespace korumi::python
