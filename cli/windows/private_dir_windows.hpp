// Directories and files of one conversion on Windows.
//
// WindowsPrivateDir: a new directory with a random name, made with an access list that
// lets only the current user in (no entry inherited from the parent), and held open
// without FILE_SHARE_DELETE, so that nobody can rename or remove it while the conversion
// uses it. The library's temporary files go there.
//
// PendingOutputW: the output written through the handle of a new file beside the
// destination (".NAME.korumi-XXXXXX"), made shared with nobody but for deletion and
// marked for deletion from the start (FileDispositionInfo), so that the system removes
// it whatever ends the program. Committing unmarks it and renames it into place through
// the same handle (FileRenameInfo, as MoveFileExW would by name: without replacing an
// existing file, or, for -f, replacing it), so no name is looked up between writing and
// renaming, and nothing that another program put under the hidden name can be renamed
// into place instead.
#pragma once

#include <string>

#include "korumi/windows_handle.hpp"

namespace korumi::cli {

class WindowsPrivateDir {
public:
    explicit WindowsPrivateDir(const std::wstring& parent);
    WindowsPrivateDir(const WindowsPrivateDir&) = delete;
    WindowsPrivateDir& operator=(const WindowsPrivateDir&) = delete;
    ~WindowsPrivateDir();  // the directory is removed (the library removed its files)

    bool created() const { return static_cast<bool>(handle_); }
    int error() const { return error_; }  // errno of the failed step
    const std::wstring& path() const { return path_; }

private:
    WinHandle handle_;
    std::wstring path_;
    int error_ = 0;
};

class PendingOutputW {
public:
    explicit PendingOutputW(const std::wstring& destination);
    PendingOutputW(const PendingOutputW&) = delete;
    PendingOutputW& operator=(const PendingOutputW&) = delete;
    ~PendingOutputW();  // an output not committed goes with its handle

    bool created() const { return fd_ >= 0; }
    int fd() const { return fd_; }  // a C runtime descriptor, for OutputSink::descriptor
    int error() const { return error_; }

    enum class Commit { done, exists, failed };
    Commit commit(bool replace);

private:
    std::wstring destination_;
    int fd_ = -1;
    int error_ = 0;
};

// Six characters of [a-z0-9], fresh at each call.
std::wstring random_suffix();

}  // namespace korumi::cli
