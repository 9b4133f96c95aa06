/*
 * Moves header texts between Python strings and CP932 bytes. On the way in, cp932_argument gives
 * the bytes of each field and compose_header joins them through compose_header_text, turning a
 * refused field into an error and a shortened one into a warning. On the way back, text_of decodes
 * bytes to str.
 */
#include "header_texts.hpp"

#include "cp932.hpp"
#include "errors.hpp"
#include "korumi/mag_format.hpp"

namespace py = pybind11;

namespace korumi::python {
namespace {

void warn_cut(const char* name, std::size_t most, const std::string& kept) {
    const std::string message = std::string(name) + " cut to " + std::to_string(most) +
                                " bytes: " + text::utf8_from_cp932_lossy(kept);
    // A nonzero result means that the warning filters made the warning an exception, already set
    // in Python, so it has to be thrown on.
    if (PyErr_WarnEx(PyExc_UserWarning, message.c_str(), 1) != 0) throw py::error_already_set();
}

}  // namespace

std::string cp932_argument(py::handle text, const char* name) {
    if (py::isinstance<py::bytes>(text))
        return py::reinterpret_borrow<py::bytes>(text).cast<std::string>();
    if (!py::isinstance<py::str>(text))
        throw py::type_error(std::string(name) + " must be str or bytes");
    const std::string utf8 = py::reinterpret_borrow<py::str>(text).cast<std::string>();
    // Conversion fails in two ways: an exception when it is unavailable, an empty optional when a
    // character has no CP932 form. Both become a Refusal without a code.
    std::optional<std::string> bytes;
    try {
        bytes = text::cp932_from_utf8(utf8);
    } catch (const text::ConversionUnavailable& e) {
        throw_reason(std::string(name) + ": " + e.what());
    }
    if (!bytes)
        throw_reason(std::string(name) +
                     ": the text has a character that CP932 (Shift-JIS) has not");
    return *bytes;
}

std::string compose_header(const std::string& machine, const std::string& user,
                           const std::string& comment) {
    using Field = ComposedHeaderText::Field;
    ComposedHeaderText composed = compose_header_text({machine, user, comment});
    // A refusal comes before the warnings, so a refused header never warns of a cut.
    if (composed.refused != Field::none) {
        const char* name = composed.refused == Field::machine_code ? "machine"
                           : composed.refused == Field::user_name  ? "user"
                                                                   : "comment";
        throw_reason(comment_end_refusal(name), Error::comment_end_in_header_text);
    }
    if (composed.machine_code_cut) warn_cut("machine", machine_code_max, composed.machine_code);
    if (composed.user_name_cut) warn_cut("user", user_name_max, composed.user_name);
    // The text is a member of a local, so without the move it would be copied.
    return std::move(composed.text);
}

py::str text_of(std::string_view cp932) {
    std::string utf8;
    try {
        utf8 = text::utf8_from_cp932_lossy(cp932);
    } catch (const text::ConversionUnavailable& e) {
        throw_reason(e.what());
    }
    return py::str(utf8);
}

}  // namespace korumi::python
