/*
 * Makes the private directory and the pending output file of a conversion. Both constructors
 * report a failed system call through their state: created() is then false and error() holds an
 * errno value. Both try up to 100 names from random_suffix and let the creating call itself detect
 * a name in use, so no separate check can be overtaken by another program. The output is written
 * through fd() and kept only if commit succeeds before the object is destroyed.
 */
#include "private_dir_windows.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <memory>
#include <random>
#include <vector>

#include "private_temp_dir.hpp"
#include "wide_text.hpp"

namespace korumi::cli {
namespace {

// The access list "the current user may do everything, nobody else anything", not taking
// the parent's entries: a self-relative security descriptor built from the user's SID.
class OwnerOnly {
public:
    OwnerOnly() {
        WinHandle token;
        HANDLE raw = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return;
        token = WinHandle(raw);
        DWORD size = 0;
        // This call is meant to fail: with no buffer it only stores the needed size, which depends
        // on the length of the user's SID.
        GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
        user_.resize(size);
        if (size == 0 || !GetTokenInformation(token.get(), TokenUser, user_.data(), size, &size)) {
            return;
        }
        PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
        // ACCESS_ALLOWED_ACE already counts the first four bytes of the SID, so this is four more
        // than needed. For a 28-byte SID: 8 + 12 + 28 = 48, where 44 would do.
        const DWORD acl_size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid);
        acl_.resize(acl_size);
        auto* acl = reinterpret_cast<ACL*>(acl_.data());
        // Each step needs the one before it, and the first failure leaves ready_ false. The
        // inherit flags pass the entry on to files and folders made inside the directory.
        if (!InitializeAcl(acl, acl_size, ACL_REVISION) ||
            !AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                                   GENERIC_ALL, sid) ||
            !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
            !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
            !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
            return;
        }
        attributes_.nLength = sizeof attributes_;
        // The attributes point at descriptor_, which points into acl_, so this object must stay in
        // place, uncopied, while the pointer from get() is in use.
        attributes_.lpSecurityDescriptor = &descriptor_;
        attributes_.bInheritHandle = FALSE;
        ready_ = true;
    }
    // Null after any failed step. It must be checked before use, because CreateDirectoryW takes
    // null attributes as a request for the default access.
    SECURITY_ATTRIBUTES* get() { return ready_ ? &attributes_ : nullptr; }

private:
    std::vector<unsigned char> user_;
    std::vector<unsigned char> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
    bool ready_ = false;
};

// An empty dir gives the bare name, in the current directory. No backslash is added after a colon:
// "C:" and "x" give "C:x", which stays relative to that drive's current directory.
std::wstring joined(const std::wstring& dir, const std::wstring& name) {
    if (dir.empty()) return name;
    const wchar_t last = dir.back();
    return last == L'\\' || last == L'/' || last == L':' ? dir + name : dir + L"\\" + name;
}

// The separator stays on the result, so parent plus name gives the path back: "out\a.bmp" gives
// "out\", "C:a.bmp" gives "C:", "a.bmp" gives "".
std::wstring parent_of(const std::wstring& path) {
    const std::size_t cut = path.find_last_of(L"\\/:");
    if (cut == std::wstring::npos) return L"";
    return path.substr(0, cut + 1);
}

}  // namespace

std::wstring random_suffix() {
    static const wchar_t letters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
    // One generator per thread, so concurrent conversions need no lock.
    thread_local std::mt19937 generator{std::random_device{}()};
    // Both bounds are included: 0 to 35 covers the 36 characters and stops short of the
    // terminating NUL.
    std::uniform_int_distribution<int> pick(0, 35);
    std::wstring suffix;
    for (int i = 0; i < 6; ++i) suffix += letters[pick(generator)];
    return suffix;
}

WindowsPrivateDir::WindowsPrivateDir(const std::wstring& parent) {
    OwnerOnly access;
    if (!access.get()) {
        error_ = last_windows_errno();
        return;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring path = joined(parent, L"korumi." + random_suffix());
        if (!CreateDirectoryW(path.c_str(), access.get())) {
            if (GetLastError() == ERROR_ALREADY_EXISTS) continue;
            error_ = last_windows_errno();
            return;
        }
        // Held without FILE_SHARE_DELETE: it cannot be renamed or removed meanwhile.
        handle_ = WinHandle(CreateFileW(path.c_str(), FILE_LIST_DIRECTORY,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!handle_) {
            // The error is read before RemoveDirectoryW, which could overwrite it.
            error_ = last_windows_errno();
            RemoveDirectoryW(path.c_str());
            return;
        }
        path_ = path;
        return;
    }
    error_ = EEXIST;
}

WindowsPrivateDir::~WindowsPrivateDir() {
    if (!handle_) return;
    // The handle must be closed first: it does not share deletion, so the removal would fail while
    // it is open.
    handle_.reset();
    RemoveDirectoryW(path_.c_str());
}

PendingOutputW::PendingOutputW(const std::wstring& destination) : destination_(destination) {
    const std::wstring dir = parent_of(destination);
    const std::wstring name = destination.substr(dir.size());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring path = dir + L"." + name + L".korumi-" + random_suffix();
        // DELETE access is what allows both the deletion mark and the later rename through this
        // handle.
        WinHandle handle(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                     FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                     nullptr));
        if (!handle) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            error_ = last_windows_errno();
            return;
        }
        FILE_DISPOSITION_INFO remove{TRUE};
        if (!SetFileInformationByHandle(handle.get(), FileDispositionInfo, &remove,
                                        sizeof remove)) {
            error_ = last_windows_errno();
            return;
        }
        fd_ = descriptor_of(handle);
        if (fd_ < 0) error_ = EMFILE;
        return;
    }
    error_ = EEXIST;
}

PendingOutputW::~PendingOutputW() {
    if (fd_ >= 0) _close(fd_);
}

// Needs created() to be true. The deletion mark is cleared first, since a marked file would vanish
// at closing even under its new name; if the rename fails, the mark is set again.
PendingOutputW::Commit PendingOutputW::commit(bool replace) {
    const HANDLE handle = handle_of(fd_);
    FILE_DISPOSITION_INFO keep{FALSE};
    if (!SetFileInformationByHandle(handle, FileDispositionInfo, &keep, sizeof keep)) {
        error_ = last_windows_errno();
        return Commit::failed;
    }
    // FILE_RENAME_INFO with the whole destination name after it.
    const std::size_t name_bytes = destination_.size() * sizeof(wchar_t);
    // The structure already holds one character of the name, so there is room to spare. For
    // "out\a.bmp" the name takes 9 * 2 = 18 bytes, the length given below, which counts bytes and
    // no NUL.
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = replace ? TRUE : FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(name_bytes);
    std::copy(destination_.begin(), destination_.end(), rename->FileName);
    if (SetFileInformationByHandle(handle, FileRenameInfo, rename,
                                   static_cast<DWORD>(buffer.size()))) {
        return Commit::done;
    }
    // Saved before the mark is set again, as that call may change the last error.
    const DWORD error = GetLastError();
    error_ = errno_from_windows(error);
    FILE_DISPOSITION_INFO remove{TRUE};
    SetFileInformationByHandle(handle, FileDispositionInfo, &remove, sizeof remove);
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? Commit::exists
                                                                       : Commit::failed;
}

// private_temp_dir.hpp's default on Windows: %TEMP% as GetTempPathW gives it, without its
// last separator, in UTF-8.
std::string default_temp_parent() {
    wchar_t buffer[MAX_PATH + 2];
    const DWORD n = GetTempPathW(MAX_PATH + 2, buffer);
    // GetTempPathW returns 0 on failure and, for a buffer that is too small, the size needed; both
    // give an empty path here, which becomes "." below.
    std::wstring path(buffer, n > 0 && n <= MAX_PATH + 1 ? n : 0);
    // Paths of up to three characters keep their separator: "C:\" cut to "C:" would mean the
    // drive's current directory, while "C:\Temp\" becomes "C:\Temp".
    if (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return utf8_of(path.empty() ? L"." : path);
}

}  // namespace korumi::cli
