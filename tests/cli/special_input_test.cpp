// Inputs that are no regular file: a FIFO, a device behind a link and a socket are each
// refused with a reason that says what they are, by every command that reads a file, in a
// dry run and from a --files-from list, and nothing is written.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

#include "cli_support.hpp"
#include "tool_runner.hpp"

namespace korumi::test {
namespace {

namespace fs = std::filesystem;

// A socket bound at `path`, listening, held open for as long as the object lives.
class BoundSocket {
public:
    explicit BoundSocket(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (fd_ < 0 || path.size() >= sizeof address.sun_path) return;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const auto* named = reinterpret_cast<const sockaddr*>(&address);
        bound_ = ::bind(fd_, named, sizeof address) == 0 && ::listen(fd_, 1) == 0;
    }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;
    ~BoundSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool bound() const { return bound_; }

private:
    int fd_;
    bool bound_ = false;
};

const std::string pipe_or_device = "the source is not a regular file (a pipe or a device)";
const std::string socket_kind = "the source is a socket, not a regular file";

struct Kind {
    const char* label;
    std::function<bool(const std::string&)> make;  // puts the entry at the name given
    const std::string& reason;
};

TEST(SpecialInput, EachKindIsRefusedWithWhatItIs) {
    std::vector<std::unique_ptr<BoundSocket>> sockets;
    const Kind kinds[] = {
        {"fifo", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; },
         pipe_or_device},
        {"link_to_a_device",
         [](const std::string& p) { return ::symlink("/dev/null", p.c_str()) == 0; },
         pipe_or_device},
        {"socket",
         [&](const std::string& p) {
             sockets.push_back(std::make_unique<BoundSocket>(p));
             return sockets.back()->bound();
         },
         socket_kind},
    };
    for (const Kind& kind : kinds) {
        ScratchDir dir;
        ASSERT_TRUE(kind.make(dir.file("pic.bmp"))) << kind.label;
        ASSERT_TRUE(kind.make(dir.file("art.mag"))) << kind.label;
        write_file(dir.file("list"), as_bytes("pic.bmp\n"));
        const std::vector<std::vector<std::string>> commands = {
            {"tomag", "pic.bmp"},
            {"tomag", "--files-from", "list"},
            {"tomag", "--dry-run", "pic.bmp"},
            {"tobmp", "art.mag"},
            {"topng", "art.mag"},
            {"thumbnail", "art.mag", "out.png"},
            {"info", "art.mag"},
        };
        for (const std::vector<std::string>& args : commands) {
            if (!tool_has_png && needs_png(args)) continue;
            SCOPED_TRACE(std::string(kind.label) + ": " + args[0] + " " + args[1]);
            const std::string input =
                args[1] == "--files-from" || args[1] == "--dry-run" ? "pic.bmp" : args[1];
            const ToolResult r = run_korumi(args, ToolOptions().in(dir.path()));
            EXPECT_EQ(r.status, 1);
            const std::string said = "korumi: " + input + ": " + kind.reason + "\n";
            if (args[1] == "--dry-run")
                EXPECT_EQ(r.out, "korumi: pic.bmp -> pic.mag: refused: " + kind.reason + "\n");
            else
                EXPECT_EQ(r.err.substr(0, said.size()), said) << r.err;
        }
        EXPECT_EQ(tree_files(dir.path()), (std::set<std::string>{"pic.bmp", "art.mag", "list"}));
    }
}

}  // namespace
}  // namespace korumi::test
