// korumi thumbnail over a file that already exists, as a file manager's thumbnailer service
// hands it one: it makes the file, keeps it open and reads the thumbnail back through its
// own descriptor. Each test holds such a descriptor across the run and reads through it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <filesystem>
#include <utility>

#include "cli_support.hpp"
#include "tool_runner.hpp"

namespace korumi::test {
namespace {

namespace fs = std::filesystem;

// A descriptor opened for reading before the run, as the thumbnailer service holds it.
class HeldFile {
public:
    explicit HeldFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        EXPECT_GE(fd_, 0) << path;
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    ~HeldFile() {
        if (fd_ >= 0) ::close(fd_);
    }

    // Everything the file holds now, read through the descriptor from its start.
    Bytes read_all() const {
        Bytes bytes;
        std::uint8_t block[4096];
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(fd_, block, sizeof block, at);
            if (n <= 0) break;
            bytes.insert(bytes.end(), block, block + n);
            at += n;
        }
        return bytes;
    }
    ino_t inode() const {
        struct stat st {};
        EXPECT_EQ(::fstat(fd_, &st), 0);
        return st.st_ino;
    }

private:
    int fd_;
};

ino_t inode_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_ino;
}

// A 640 x 400 picture as a MAG file, whose thumbnail at 128 is 128 x 80.
Bytes plasma_mag() {
    ScratchDir dir;
    const ToolResult r =
        run_korumi({"tomag", data_file("plasma_640x400_8bit.bmp"), "-o", dir.file("plasma.mag")});
    EXPECT_EQ(r.status, 0) << r.err;
    return read_file(dir.file("plasma.mag"));
}

void expect_thumbnail(const Bytes& png) {
    QImage image;
    ASSERT_TRUE(image.loadFromData(png.data(), static_cast<int>(png.size()), "PNG"))
        << png.size() << " bytes";
    EXPECT_EQ(image.width(), 128);
    EXPECT_EQ(image.height(), 80);
}

// A regular file of the caller's with one name is written in place: the descriptor held
// before the run reads the whole thumbnail (an older, longer content cut away), and the
// file keeps its inode and its permissions. A second name of the file, or a link, is not
// written through: the name gets a new file, and the file held open keeps what it had.
// Both as a bare name in the working directory and as a name with its directory.
TEST(ThumbnailInPlace, HeldDescriptorReadsTheThumbnail) {
    const Bytes mag = plasma_mag();
    const Bytes older(100000, 0x5A);
    struct Case {
        const char* name;
        Bytes content;                     // what out.png (or the file it leads to) holds
        const char* other_name = nullptr;  // a hard link beside it
        const char* link_to = nullptr;     // out.png is a symbolic link to this file
        bool in_place = true;
    };
    const Case cases[] = {
        {"an empty file made to be filled", {}},
        {"an older, longer thumbnail", older},
        {"a file with a second name", older, "other.png", nullptr, false},
        {"a link to a file of the caller's", older, nullptr, "target.png", false},
    };
    for (const bool bare : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (bare ? ", bare name" : ", with its directory"));
            ScratchDir dir;
            write_file(dir.file("in.mag"), mag);
            const std::string file = dir.file(c.link_to ? c.link_to : "out.png");
            write_file(file, c.content);
            ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
            if (c.link_to) fs::create_symlink(c.link_to, dir.path() / "out.png");
            if (c.other_name) fs::create_hard_link(file, dir.path() / c.other_name);
            const HeldFile held(file);
            const ino_t before = inode_of(dir.file("out.png"));

            const std::string out = bare ? "out.png" : dir.file("out.png");
            const ToolResult r =
                run_korumi({"thumbnail", "-s", "128", "in.mag", out}, ToolOptions().in(dir.path()));
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");

            const Bytes written = read_file(dir.file("out.png"));
            expect_thumbnail(written);
            EXPECT_FALSE(fs::is_symlink(dir.path() / "out.png"));
            if (c.in_place) {
                EXPECT_TRUE(held.read_all() == written);
                EXPECT_EQ(inode_of(dir.file("out.png")), before);
                EXPECT_EQ(fs::status(dir.path() / "out.png").permissions(), fs::perms(0600));
            } else {
                // The file's other name keeps the old content, and so does the descriptor.
                EXPECT_TRUE(held.read_all() == c.content);
                EXPECT_NE(inode_of(dir.file("out.png")), held.inode());
                EXPECT_TRUE(read_file(dir.file(c.other_name ? c.other_name : c.link_to)) ==
                            c.content);
            }
            std::set<std::string> files = {"in.mag", "out.png"};
            for (const char* extra : {c.other_name, c.link_to})
                if (extra) files.insert(extra);
            EXPECT_EQ(tree_files(dir.path()), files);
        }
    }
}

// A write that fails (here past the file size limit) leaves the file empty, which a file
// manager records as a failure, and the run fails with the reason.
TEST(ThumbnailInPlace, FailedWriteLeavesTheFileEmpty) {
    ScratchDir dir;
    write_file(dir.file("in.mag"), plasma_mag());
    write_file(dir.file("out.png"), as_bytes("an older thumbnail"));
    const HeldFile held(dir.file("out.png"));
    const ToolResult r =
        run_korumi({"thumbnail", "in.mag", "out.png"}, ToolOptions().in(dir.path()).limit(1000));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "korumi: out.png: write error: File too large\n");
    EXPECT_EQ(held.read_all(), Bytes{});
    EXPECT_EQ(tree_files(dir.path()), (std::set<std::string>{"in.mag", "out.png"}));
}

// Another user's file in a directory that everyone may write (a sticky /tmp), writable by
// everyone: it is never written in place. The run goes the way of every other output,
// whose rename the sticky directory refuses, and the file stays as it was.
TEST(ThumbnailInPlace, AnotherUsersFileIsNotWritten) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run as one user beside another";
    ScratchDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 01777), 0);
    write_file(dir.file("in.mag"), plasma_mag());
    ASSERT_EQ(::chmod(dir.file("in.mag").c_str(), 0644), 0);
    const Bytes planted = as_bytes("planted by another user");
    write_file(dir.file("out.png"), planted);
    ASSERT_EQ(::chown(dir.file("out.png").c_str(), nobody_uid, nobody_uid), 0);
    ASSERT_EQ(::chmod(dir.file("out.png").c_str(), 0666), 0);
    const HeldFile held(dir.file("out.png"));
    const ToolResult r = run_korumi(
        {"thumbnail", "in.mag", "out.png"},
        ToolOptions().in(dir.path()).as_user(spare_uid()).with("TMPDIR=" + dir.file(".")));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "korumi: out.png: cannot rename into place: Operation not permitted\n");
    EXPECT_EQ(held.read_all(), planted);
    EXPECT_EQ(held.inode(), inode_of(dir.file("out.png")));
    EXPECT_EQ(tree_files(dir.path()), (std::set<std::string>{"in.mag", "out.png"}));
}

}  // namespace
}  // namespace korumi::test
