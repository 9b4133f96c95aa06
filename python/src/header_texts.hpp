// The header texts between Python and a MAG file: str is converted to CP932 (the texts'
// encoding in every MAG file) and bytes are taken as CP932 already; the header text is
// composed by the library's one rule (compose_header_text), and texts read back are given
// as str.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <string_view>

namespace korumi::python {

// The CP932 bytes of `text` (str or bytes); `name` names the keyword in a refusal.
std::string cp932_argument(pybind11::handle text, const char* name);

// "MAKI02  " and the three fields, as the tool composes them (an empty user name becomes
// the tool's default). Refuses a field holding 0x1A; warns (UserWarning) of a field cut
// to its size.
std::string compose_header(const std::string& machine, const std::string& user,
                           const std::string& comment);

// CP932 bytes as str; what is no CP932 becomes U+FFFD.
pybind11::str text_of(std::string_view cp932);

}  // namespace korumi::python
