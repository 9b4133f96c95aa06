#include "text_lines.hpp"

#include <mutex>
#include <utility>

#include "system.hpp"

namespace korumi::cli {

LineSplitter::LineSplitter(Writer writer) : writer_(std::move(writer)) {}

int LineSplitter::add(std::string_view text) {
    int first_error = 0;
    for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
        int e = 0;
        if (held_.empty()) {
            e = writer_(text.substr(0, end + 1));
        } else {
            held_.append(text.substr(0, end + 1));
            e = writer_(held_);
            held_.clear();
        }
        if (first_error == 0) first_error = e;
        text.remove_prefix(end + 1);
    }
    held_.append(text);
    return first_error;
}

int LineSplitter::flush() {
    if (held_.empty()) return 0;
    const int e = writer_(held_);
    held_.clear();
    return e;
}

namespace {

struct ErrorText {
    std::mutex mutex;
    LineSplitter lines{
        [](std::string_view line) { return write_text(2, line, TextUse::messages); }};
};

ErrorText& error_text() {
    static ErrorText* const text = new ErrorText;  // never destroyed: workers may still use it
    return *text;
}

}  // namespace

void say(std::string_view text) {
    ErrorText& e = error_text();
    const std::lock_guard lock(e.mutex);
    e.lines.add(text);
}

void say_now(std::string_view text) {
    ErrorText& e = error_text();
    const std::lock_guard lock(e.mutex);
    e.lines.add(text);
    e.lines.flush();
}

// Whole already: in one write, so that a reader that stops after the line it looked for
// (`korumi --help | head -1`) takes all there is before it goes.
int write_output_text(std::string_view text) {
    return text.empty() ? 0 : write_text(1, text, TextUse::data);
}

}  // namespace korumi::cli
