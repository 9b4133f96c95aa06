// The extended-length form that korumi.exe gives the names it opens: a pure function, so
// its rules are tested here on every system (Wine sets no MAX_PATH limit to show them).
#include "extended_path.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using korumi::cli::extended_length_path;

struct Case {
    const wchar_t* path;
    const wchar_t* extended;
};

class ExtendedPath : public testing::TestWithParam<Case> {};

TEST_P(ExtendedPath, Form) {
    EXPECT_EQ(extended_length_path(GetParam().path), GetParam().extended);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ExtendedPath,
    testing::Values(
        // drive paths, either separator
        Case{L"C:\\dir\\a.bmp", L"\\\\?\\C:\\dir\\a.bmp"},
        Case{L"c:/dir/sub/a.mag", L"\\\\?\\c:\\dir\\sub\\a.mag"}, Case{L"C:\\", L"\\\\?\\C:\\"},
        Case{L"D:\\out\\", L"\\\\?\\D:\\out\\"},
        // "." and ".." resolved, doubled separators folded, never above the drive
        Case{L"C:\\a\\.\\b\\..\\c.bmp", L"\\\\?\\C:\\a\\c.bmp"},
        Case{L"C:\\a\\\\b//c", L"\\\\?\\C:\\a\\b\\c"}, Case{L"C:\\..\\..\\x", L"\\\\?\\C:\\x"},
        Case{L"C:\\a\\..", L"\\\\?\\C:\\"},
        // the dots and blanks Windows drops: at the end of the last segment all of them,
        // of the others a single dot; three dots are a name
        Case{L"C:\\dir\\a.bmp.", L"\\\\?\\C:\\dir\\a.bmp"},
        Case{L"C:\\dir\\a.bmp. . ", L"\\\\?\\C:\\dir\\a.bmp"},
        Case{L"C:\\dir.\\a", L"\\\\?\\C:\\dir\\a"}, Case{L"C:\\...\\a", L"\\\\?\\C:\\...\\a"},
        // UNC paths
        Case{L"\\\\server\\share\\dir\\a.bmp", L"\\\\?\\UNC\\server\\share\\dir\\a.bmp"},
        Case{L"//server/share/a.bmp", L"\\\\?\\UNC\\server\\share\\a.bmp"},
        Case{L"\\\\server\\share", L"\\\\?\\UNC\\server\\share"},
        Case{L"\\\\server\\share\\..\\..\\a", L"\\\\?\\UNC\\server\\share\\a"},
        // prefixed already: as they are
        Case{L"\\\\?\\C:\\dir\\a.bmp.", L"\\\\?\\C:\\dir\\a.bmp."},
        Case{L"\\\\?\\UNC\\server\\share\\a", L"\\\\?\\UNC\\server\\share\\a"},
        Case{L"\\??\\C:\\a", L"\\??\\C:\\a"}, Case{L"\\\\.\\NUL", L"\\\\.\\NUL"},
        Case{L"\\\\.\\COM9", L"\\\\.\\COM9"},
        // not absolute: for the caller to make whole first
        Case{L"a.bmp", L"a.bmp"}, Case{L"dir\\a.bmp", L"dir\\a.bmp"}, Case{L"C:a.bmp", L"C:a.bmp"},
        Case{L"C:", L"C:"}, Case{L"\\dir\\a.bmp", L"\\dir\\a.bmp"},
        Case{L"\\\\server", L"\\\\server"}, Case{L"", L""}));

// Beyond MAX_PATH, which is what the form is for: every segment kept, in order.
TEST(ExtendedPathLong, KeepsEverySegment) {
    std::wstring path = L"C:\\";
    std::wstring want = L"\\\\?\\C:\\";
    for (int i = 0; i < 40; ++i) {
        const std::wstring segment = L"folder" + std::to_wstring(i);
        path += segment + L"/";
        want += segment + L"\\";
    }
    path += L"picture.bmp";
    want += L"picture.bmp";
    ASSERT_GT(path.size(), 260u);
    EXPECT_EQ(extended_length_path(path), want);
}

}  // namespace
