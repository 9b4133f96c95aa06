#include "info_command.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "info_format.hpp"
#include "input_file.hpp"
#include "korumi/error.hpp"
#include "korumi/mag_format.hpp"
#include "korumi/mag_stream.hpp"
#include "picture_input.hpp"
#include "png_signature.hpp"
#include "reporter.hpp"
#include "stdin_input.hpp"

namespace korumi::cli {
namespace {

constexpr const char* stdin_file = "standard input";

// `source` is a file name or an InputSource: the library reads both alike.
template <typename Source>
void describe(const Source& source, FileFacts& facts) {
    const Result mag = read_mag_info(source, facts.mag);
    if (mag.ok()) {
        facts.kind = FileFacts::Kind::mag;
        if (!facts.mag.sections_consistent) facts.error = error_text(Error::inconsistent_mag);
        return;
    }
    if (mag.error() != Error::not_a_mag) {
        facts.error = mag.message();
        return;
    }
    const Result bmp = read_bmp_info(source, facts.bmp);
    if (bmp.error() == Error::not_a_bmp)
        facts.error = "neither a BMP, a MAG nor a PNG file";
    else if (!bmp)
        facts.error = bmp.message();
}

// A failure of the system, not of the file's bytes.
bool system_failure(const Result& r) {
    const Error e = r.error();
    return r.os_error() != 0 || e == Error::read_error || e == Error::seek_error ||
           e == Error::out_of_memory;
}

// A MAG file whose header reads: whether the decoder takes the rest, as tobmp would. The
// lines are decoded and dropped, in the stream decoder's bounded memory.
void check_decodes(const InputSource& source, FileFacts& facts) {
    if (facts.kind != FileFacts::Kind::mag || !facts.error.empty()) return;
    const Result r = check_mag(source);
    if (!r) (system_failure(r) ? facts.error : facts.damaged) = r.message();
}

void describe_png(const std::vector<std::uint8_t>& bytes, FileFacts& facts) {
    facts.kind = FileFacts::Kind::png;
    facts.error = picture::read_png_facts(bytes.data(), bytes.size(), facts.png);
}

// A regular file that begins with the PNG signature, read whole; false for any other.
bool read_png_file(const std::string& file, std::vector<std::uint8_t>& bytes, std::string& error) {
    const InputFile in = open_input(file);
    if (!in.fd || !in.regular) return false;
    if (read_prefix(in.fd.get(), picture::png_signature.size(), bytes) != 0 ||
        !picture::is_png(bytes.data(), bytes.size()))
        return false;
    if (const int e = read_whole(in.fd.get(), stdin_limit, bytes))
        error = e == EFBIG ? std::string("more than ") + std::to_string(stdin_limit >> 20) + " MiB"
                           : std::string("read error: ") + os_error_text(e);
    return true;
}

// A BMP the file encoder refuses: whether the tool's reader of today's variants takes it.
void describe_variant(const std::uint8_t* bytes, std::size_t size, FileFacts& facts) {
    if (facts.kind != FileFacts::Kind::bmp || !facts.error.empty() || facts.bmp.convertible) return;
    const picture::PictureInput input = picture::picture_from_bmp_variant(bytes, size, {});
    if (input.kind == picture::PictureInput::Kind::picture) facts.tool_bits = input.picture.bits;
    if (input.kind == picture::PictureInput::Kind::failed) facts.tool_reason = input.error;
}

void describe_variant(const std::string& file, FileFacts& facts) {
    if (facts.kind != FileFacts::Kind::bmp || !facts.error.empty() || facts.bmp.convertible) return;
    const InputFile in = open_input(file);
    std::vector<std::uint8_t> bytes;
    if (!in.fd || !in.regular || read_whole(in.fd.get(), stdin_limit, bytes) != 0) return;
    describe_variant(bytes.data(), bytes.size(), facts);
}

}  // namespace

FileFacts read_file_facts(const std::string& file) {
    FileFacts facts;
    if (file != "-") {
        facts.file = file;
        std::vector<std::uint8_t> bytes;
        if (read_png_file(file, bytes, facts.error)) {
            if (facts.error.empty()) describe_png(bytes, facts);
            return facts;
        }
        // A regular file is read through the descriptor that opened it (on Windows the
        // only way to reach a name that is not in the ANSI code page); anything else by
        // its name, so that the library gives its own reason.
        const InputFile in = open_input(file);
        if (in.socket) {
            facts.error = socket_refusal;
            return facts;
        }
        if (in.fd && in.regular) {
            const InputSource source = InputSource::descriptor(in.fd.get());
            describe(source, facts);
            check_decodes(source, facts);
        } else {
            describe(file, facts);
        }
        describe_variant(file, facts);
        return facts;
    }
    facts.file = stdin_file;
    const StdinBytes in =
        read_stdin_input(STDIN_FILENO, {"BM", "MAKI02  ", picture::png_signature});
    if (!in.error.empty()) {
        facts.error = in.wrong_signature ? "neither a BMP, a MAG nor a PNG file" : in.error;
        return facts;
    }
    if (picture::is_png(in.bytes.data(), in.bytes.size()))
        describe_png(in.bytes, facts);
    else {
        const InputSource source = InputSource::memory(in.bytes.data(), in.bytes.size());
        describe(source, facts);
        check_decodes(source, facts);
        describe_variant(in.bytes.data(), in.bytes.size(), facts);
    }
    return facts;
}

int run_info(const InfoOptions& options) {
    std::vector<FileFacts> all;
    bool failed = false;
    for (const std::string& file : options.operands) {
        if (const auto refused = options.refused_operands.find(file);
            refused != options.refused_operands.end()) {
            all.push_back({});
            all.back().file = file;
            all.back().error = refused->second;
        } else {
            all.push_back(read_file_facts(file));
        }
        const FileFacts& facts = all.back();
        const std::string& error = facts.error.empty() ? facts.damaged : facts.error;
        if (!error.empty()) {
            report_error(facts.file, error);
            failed = true;
        }
    }
    const std::string text = options.json ? facts_as_json(all) : facts_as_text(all);
    if (!write_standard_output(text)) failed = true;
    return failed ? 1 : 0;
}

}  // namespace korumi::cli
