// Names swapped under a conversion, as another user of a shared directory would swap them:
// the tool's hidden outputs and private directories, the library's temporary files, and
// caller paths that are the temporary files themselves. Each swap happens at an exact
// point of the conversion (through the platform's hook), so none of this is a race; where
// the tests run as root the swap is made by a child process running as "nobody".
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "conversions.hpp"
#include "fault_platform.hpp"
#include "korumi.h"
#include "korumi/convert.hpp"
#include "korumi/storage_thresholds.hpp"
#include "system.hpp"

namespace korumi::test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t nobody = 65534;

// Runs `step` in a child process, as "nobody" when this process is root; true when the
// step reported success.
bool as_other_user(const std::function<bool()>& step) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) ::_exit(2);
        ::_exit(step() ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A directory that every user may write, without the sticky bit: anyone may rename or
// replace any name in it.
void open_to_everyone(const fs::path& dir) {
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
}

bool contains(const Bytes& haystack, const Bytes& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

std::string only_entry_starting(const fs::path& dir, const std::string& prefix) {
    std::string found;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename();
        if (name.starts_with(prefix)) found = name;
    }
    return found;
}

const Bytes secret = {'t', 'h', 'e', ' ', 's', 'e', 'c', 'r', 'e', 't',
                      ' ', 'o', 'f', ' ', 'r', 'o', 'o', 't', '\n'};

// ---- the tool's hidden output

// The attacker, the moment the conversion starts writing, moves the hidden directory away
// and puts a link to a directory of their choice under its name, then tries to replace
// the output inside. Nothing reaches the victim, and the output lands where it belongs.
TEST(SwappedNames, HiddenOutputCannotBeRedirected) {
    ScratchDir dir;
    open_to_everyone(dir.path());
    fs::create_directory(dir.path() / "victim");
    write_file(dir.file("victim/output"), secret);
    write_file(dir.file("victim/out.mag"), secret);
    const Bytes bmp = noise_bmp(96, 64, 7);
    write_file(dir.file("in.bmp"), bmp);

    cli::PendingOutput pending(dir.file("out.mag"), 0644);
    ASSERT_TRUE(pending.created());
    const std::string hidden = only_entry_starting(dir.path(), ".out.mag.korumi-");
    ASSERT_FALSE(hidden.empty());

    std::atomic<int> attempts{0};
    bool replaced_inside = true;
    FaultPlatform platform;
    platform.set_hook([&](PlatformOp op) {
        if (op != PlatformOp::write || attempts++ != 0) return;
        EXPECT_TRUE(as_other_user([&] {
            return ::rename(dir.file(hidden).c_str(), dir.file("moved").c_str()) == 0 &&
                   ::symlink(dir.file("victim").c_str(), dir.file(hidden).c_str()) == 0;
        }));
        // Inside the private directory nothing can be replaced by another user.
        replaced_inside = as_other_user([&] {
            return ::rename(dir.file("victim/output").c_str(),
                            (dir.path() / "moved" / "output").c_str()) == 0;
        });
    });
    OutputSink sink = OutputSink::descriptor(pending.fd());
    EncodeRequest request{dir.file("in.bmp"), dir.file("out.mag"), sweep_header_text(), ""};
    request.sink = &sink;
    const Result r = encode_mag(request, {&platform, {}});
    ASSERT_TRUE(r.ok()) << r.message();
    if (::geteuid() == 0) {
        EXPECT_FALSE(replaced_inside);
    }
    ASSERT_EQ(pending.commit(true), cli::PendingOutput::Commit::done);

    EXPECT_EQ(read_file(dir.file("out.mag")), mag_of(bmp));
    EXPECT_EQ(read_file(dir.file("victim/output")), secret);
    EXPECT_EQ(read_file(dir.file("victim/out.mag")), secret);
    EXPECT_TRUE(fs::is_symlink(dir.file(hidden)));  // the attacker's link, untouched
}

// The tool's private temporary directory, swapped for a link to another directory in
// which a file stands under a temporary name: the library keeps working in its own
// directory and neither removes nor writes anything in the other.
TEST(SwappedNames, PrivateTemporaryDirectoryCannotBeRedirected) {
    ScratchDir dir;
    open_to_everyone(dir.path());
    fs::create_directory(dir.path() / "victim");
    for (const char* name : {"krmipic.tmp", "krmimap.tmp", "krmiflg.tmp"})
        write_file(dir.file(std::string("victim/") + name), secret);
    const Bytes bmp = noise_bmp(96, 64, 8);
    write_file(dir.file("in.bmp"), bmp);

    cli::PrivateTempDir temp(dir.path().string());
    ASSERT_TRUE(temp.created());
    const std::string name = fs::path(temp.path()).filename();
    bool swapped = false;
    FaultPlatform platform;
    platform.set_hook([&](PlatformOp op) {
        if (op != PlatformOp::create || swapped) return;
        swapped = true;
        EXPECT_TRUE(as_other_user([&] {
            return ::rename(dir.file(name).c_str(), dir.file("moved").c_str()) == 0 &&
                   ::symlink(dir.file("victim").c_str(), dir.file(name).c_str()) == 0;
        }));
    });
    EncodeRequest request{dir.file("in.bmp"), dir.file("out.mag"), sweep_header_text(),
                          temp.path()};
    request.temp_dir_fd = temp.fd();
    const Result r = encode_mag(request, {&platform}, StorageThresholds{0, 0});
    ASSERT_TRUE(swapped);
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_EQ(read_file(dir.file("out.mag")), mag_of(bmp));
    for (const char* victim : {"krmipic.tmp", "krmimap.tmp", "krmiflg.tmp"})
        EXPECT_EQ(read_file(dir.file(std::string("victim/") + victim)), secret) << victim;
    // The library's own files, removed; the directory's mark of the tool's making stays
    // while the directory lives.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path() / "moved"))
        left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{cli::private_dir_mark});
}

// ---- the library's temporary files

enum class Swap { link_to_secret, other_file, removed };

struct TempCase {
    const char* name;  // the temporary file swapped
    Swap swap;
    const char* label;
};

std::ostream& operator<<(std::ostream& os, const TempCase& c) {
    return os << c.label;
}

class SwappedTempFile : public ::testing::TestWithParam<TempCase> {};

// Between the write of a temporary file and its reading back, its name is made to lead
// elsewhere. The conversion fails with its own reason, never copies the other file into
// the MAG file, and leaves another program's file where it stands.
TEST_P(SwappedTempFile, IsNeverReadByNameAndFailsTheConversion) {
    const TempCase& c = GetParam();
    ScratchDir dir;
    fs::create_directory(dir.path() / "td");
    write_file(dir.file("secret"), secret);
    write_file(dir.file("in.bmp"), noise_bmp(96, 64, 9));
    const std::string temp = dir.file(std::string("td/") + c.name);

    int opens = 0;
    bool swapped = false;
    FaultPlatform platform;
    platform.set_hook([&](PlatformOp op) {
        // The first open is the source's; every later one reopens a temporary file.
        if (op != PlatformOp::open || ++opens < 2 || swapped || !fs::exists(temp)) return;
        swapped = true;
        fs::remove(temp);
        if (c.swap == Swap::link_to_secret) fs::create_symlink(dir.file("secret"), temp);
        if (c.swap == Swap::other_file) write_file(temp, secret);
    });
    const Result r =
        encode_mag({dir.file("in.bmp"), dir.file("out.mag"), sweep_header_text(), dir.file("td")},
                   {&platform}, StorageThresholds{0, 0});
    ASSERT_TRUE(swapped);
    EXPECT_EQ(r.error(), Error::temp_file_changed) << r.message();
    EXPECT_EQ(CNV_TOMAG(dir.file("in.bmp").c_str(), dir.file("out.mag").c_str(),
                        sweep_header_text().c_str(), dir.file("td").c_str()),
              0);  // the next call converts normally
    if (fs::exists(dir.file("out.mag"))) {
        EXPECT_FALSE(contains(read_file(dir.file("out.mag")), secret));
    }
    EXPECT_EQ(read_file(dir.file("secret")), secret);
    EXPECT_EQ(platform.open_files(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Library, SwappedTempFile,
    ::testing::Values(TempCase{"krmipic.tmp", Swap::link_to_secret, "pic_link"},
                      TempCase{"krmimap.tmp", Swap::link_to_secret, "map_link"},
                      TempCase{"krmiflg.tmp", Swap::link_to_secret, "flg_link"},
                      TempCase{"krmipic.tmp", Swap::other_file, "pic_other"},
                      TempCase{"krmimap.tmp", Swap::other_file, "map_other"},
                      TempCase{"krmiflg.tmp", Swap::removed, "flg_removed"},
                      TempCase{"krmipic.tmp", Swap::removed, "pic_removed"}),
    [](const auto& info) { return std::string(info.param.label); });

// Another program's file under a temporary name by the end of a conversion is not the
// conversion's to remove.
TEST(SwappedNames, AnotherProgramsTemporaryFileIsLeftInPlace) {
    ScratchDir dir;
    write_file(dir.file("in.bmp"), noise_bmp(96, 64, 10));
    bool swapped = false;
    FaultPlatform platform;
    platform.set_hook([&](PlatformOp op) {
        if (op != PlatformOp::open || swapped || !fs::exists(dir.file("krmiflg.tmp"))) return;
        swapped = true;
        fs::remove(dir.file("krmiflg.tmp"));
        write_file(dir.file("krmiflg.tmp"), secret);
    });
    EXPECT_EQ(encode_mag({dir.file("in.bmp"), dir.file("out.mag"), sweep_header_text(),
                          dir.path().string()},
                         {&platform}, StorageThresholds{0, 0})
                  .error(),
              Error::temp_file_changed);
    EXPECT_EQ(read_file(dir.file("krmiflg.tmp")), secret);
    EXPECT_FALSE(fs::exists(dir.file("krmipic.tmp")));
    EXPECT_FALSE(fs::exists(dir.file("krmimap.tmp")));
}

// Two processes given one temporary directory: each conversion either gives exactly its
// own picture or fails; interference never becomes a wrong picture reported as converted.
TEST(SwappedNames, ConversionsSharingATemporaryDirectoryNeverSucceedWithAWrongPicture) {
    ScratchDir dir;
    const Bytes a = noise_bmp(96, 64, 11), b = banded_bmp(96, 64, 8, 12);
    write_file(dir.file("a.bmp"), a);
    write_file(dir.file("b.bmp"), b);
    const Bytes want_a = mag_of(a), want_b = mag_of(b);
    std::atomic<int> wrong{0}, done{0};
    auto work = [&](const std::string& name, const Bytes& want) {
        for (int i = 0; i < 150; ++i) {
            const std::string out = dir.file(name + std::to_string(i) + ".mag");
            const Result r =
                encode_mag({dir.file(name + ".bmp"), out, sweep_header_text(), dir.path().string()},
                           {nullptr}, StorageThresholds{0, 0});
            if (r.ok()) ++done;
            if (r.ok() && read_file(out) != want) ++wrong;
            EXPECT_TRUE(r.ok() || r.error() == Error::temp_file_changed ||
                        r.error() == Error::temp_file || r.error() == Error::temp_file_left)
                << r.message();
        }
    };
    std::thread first(work, "a", want_a), second(work, "b", want_b);
    first.join();
    second.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(done.load(), 0);
}

// ---- caller paths that are temporary files

struct PathCase {
    const char* label;
    std::string source;       // relative to the scratch directory
    std::string destination;  // likewise
};

// A source or destination that names one of the three temporary files of the call's
// directory (whatever the storage mode), or leads to one, is refused before anything is
// removed: the source stays, and no output is claimed.
TEST(CallerPaths, ThatNameATemporaryFileAreRefusedBeforeAnythingIsRemoved) {
    const PathCase cases[] = {
        {"source_pic", "td/krmipic.tmp", "out.mag"},
        {"source_map", "td/krmimap.tmp", "out.mag"},
        {"source_flg", "td/krmiflg.tmp", "out.mag"},
        {"destination_pic", "in.bmp", "td/krmipic.tmp"},
        {"destination_map", "in.bmp", "td/krmimap.tmp"},
        {"destination_flg", "in.bmp", "td/krmiflg.tmp"},
        {"through_a_linked_directory", "tdlink/krmipic.tmp", "out.mag"},
        {"dotted_path", "td/../td/./krmimap.tmp", "out.mag"},
        {"source_hard_link", "hard.bmp", "out.mag"},
        {"destination_symlink", "in.bmp", "dangling.mag"},
    };
    for (const PathCase& c : cases) {
        ScratchDir dir;
        fs::create_directory(dir.path() / "td");
        fs::create_directory_symlink(dir.path() / "td", dir.path() / "tdlink");
        const Bytes bmp = banded_bmp(8, 4, 8, 5);  // small: no temporary file is needed
        write_file(dir.file("in.bmp"), bmp);
        for (const char* name : {"krmipic.tmp", "krmimap.tmp", "krmiflg.tmp"})
            write_file(dir.file(std::string("td/") + name), bmp);
        fs::create_hard_link(dir.file("td/krmiflg.tmp"), dir.file("hard.bmp"));
        fs::create_symlink("td/krmimap.tmp", dir.file("dangling.mag"));
        // The link dangles: the name it leads to is still a temporary one.
        if (c.destination == "dangling.mag") fs::remove(dir.file("td/krmimap.tmp"));

        const Result r = encode_mag(
            {dir.file(c.source), dir.file(c.destination), sweep_header_text(), dir.file("td")},
            {nullptr}, StorageThresholds{0, 0});
        EXPECT_EQ(r.error(), Error::path_is_temp_file) << c.label << ": " << r.message();
        EXPECT_EQ(CNV_TOMAG(dir.file(c.source).c_str(), dir.file(c.destination).c_str(),
                            sweep_header_text().c_str(), dir.file("td").c_str()),
                  -1)
            << c.label;
        if (fs::exists(dir.file(c.source))) {
            EXPECT_EQ(read_file(dir.file(c.source)), bmp) << c.label;
        }
        EXPECT_FALSE(fs::exists(dir.file("out.mag"))) << c.label;
        for (const char* name : {"krmipic.tmp", "krmiflg.tmp"})
            EXPECT_EQ(read_file(dir.file(std::string("td/") + name)), bmp) << c.label;
    }
}

}  // namespace
}  // namespace korumi::test
