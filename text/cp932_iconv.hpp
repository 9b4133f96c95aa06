// CP932 through iconv (glibc's "CP932").
#pragma once

#include <string>
#include <utility>

#include "cp932_codec.hpp"

namespace korumi::text {

// A descriptor is opened for each conversion, as the tool converts on several threads.
// `name` is iconv's name for CP932; the tests give one that iconv lacks.
class IconvCp932Codec final : public Cp932Codec {
public:
    explicit IconvCp932Codec(std::string name = "CP932") : name_(std::move(name)) {}
    std::size_t decode(std::string_view cp932, std::string& out) const override;
    std::size_t encode(std::string_view utf8, std::string& out) const override;

private:
    std::string name_;
};

}  // namespace korumi::text
