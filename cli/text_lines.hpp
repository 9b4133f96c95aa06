// Text on standard error (messages for people) and standard output (help, info, the plans
// of --dry-run), in whole lines: each message line goes to the system in one write
// (write_text() of system.hpp), so that no character is split between writes, which a
// console would show as marks, and the lines of workers never mix. A line without its end
// yet (the progress line redrawn in place) is held until the rest comes or it is flushed.
// Text for standard output comes whole and goes in one write.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace korumi::cli {

class LineSplitter {
public:
    // Writes one piece of text; 0 or the errno.
    using Writer = std::function<int(std::string_view)>;
    explicit LineSplitter(Writer writer);

    // Every line that ends in `text` (with what was held before it) goes to the writer in one
    // call, LF included; what follows the last LF is held. 0, or the first errno.
    int add(std::string_view text);
    // What is held goes as it stands. 0 or the errno.
    int flush();
    const std::string& held() const { return held_; }

private:
    Writer writer_;
    std::string held_;
};

// A message on standard error. Safe to call from several threads.
void say(std::string_view text);
// The same, and what is held then shown at once: for a line that is redrawn.
void say_now(std::string_view text);
// Text on standard output, all of it written before this returns; 0 or the errno.
int write_output_text(std::string_view text);

}  // namespace korumi::cli
