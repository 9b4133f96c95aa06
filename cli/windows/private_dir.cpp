// Private directories and safe outputs on Windows.
//
// A conversion's temporary directory is made with an access list that lets only the
// current user in (no entry inherited from the parent), and held open without
// FILE_SHARE_DELETE, so that nobody can rename or remove it while the conversion uses it;
// the handle is also what tells a later run that it is still in use.
// The library is given its name in the ANSI code page (its short name where the long one
// does not fit there).
//
// An output is written through the handle of a new file beside the destination
// (".NAME.korumi-XXXXXX", or ".korumi-XXXXXX" for a long NAME, as hidden_names.hpp says),
// made shared with nobody but for deletion and marked for deletion from the start
// (FileDispositionInfo), so that the system removes it whatever ends the program.
// Committing unmarks it and renames it into place through the same handle (FileRenameInfo,
// as MoveFileExW would by name: without replacing an existing file, or, for -f, replacing
// it), so no name is looked up between writing and renaming, and nothing that another
// program put under the hidden name can be renamed into place instead.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h:
#include <aclapi.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "file_search.hpp"
#include "hidden_names.hpp"
#include "korumi/windows_handle.hpp"
#include "system.hpp"
#include "wide_text.hpp"

namespace korumi::cli {
namespace {

// What the process's token says of `kind` (TokenUser, TokenOwner); empty when it cannot
// be read.
std::vector<unsigned char> token_information(TOKEN_INFORMATION_CLASS kind) {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
    const WinHandle token(raw);
    DWORD size = 0;
    GetTokenInformation(token.get(), kind, nullptr, 0, &size);
    std::vector<unsigned char> information(size);
    if (size == 0 || !GetTokenInformation(token.get(), kind, information.data(), size, &size))
        return {};
    return information;
}

// The access list "the current user may do everything, nobody else anything", not taking
// the parent's entries: a self-relative security descriptor built from the user's SID.
class OwnerOnly {
public:
    OwnerOnly() : user_(token_information(TokenUser)) {
        if (user_.empty()) return;
        PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
        const DWORD acl_size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid);
        acl_.resize(acl_size);
        auto* acl = reinterpret_cast<ACL*>(acl_.data());
        if (!InitializeAcl(acl, acl_size, ACL_REVISION) ||
            !AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                                   GENERIC_ALL, sid) ||
            !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
            !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
            !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
            return;
        }
        attributes_.nLength = sizeof attributes_;
        attributes_.lpSecurityDescriptor = &descriptor_;
        attributes_.bInheritHandle = FALSE;
        ready_ = true;
    }
    SECURITY_ATTRIBUTES* get() { return ready_ ? &attributes_ : nullptr; }

private:
    std::vector<unsigned char> user_;
    std::vector<unsigned char> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
    bool ready_ = false;
};

std::wstring joined_wide(const std::wstring& dir, const std::wstring& name) {
    if (dir.empty()) return name;
    const wchar_t last = dir.back();
    return last == L'\\' || last == L'/' || last == L':' ? dir + name : dir + L"\\" + name;
}

std::wstring parent_of(const std::wstring& path) {
    const std::size_t cut = path.find_last_of(L"\\/:");
    if (cut == std::wstring::npos) return L"";
    return path.substr(0, cut + 1);
}

// Six characters of [a-z0-9], fresh at each call.
std::wstring random_suffix() {
    static const wchar_t letters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> pick(0, 35);
    std::wstring suffix;
    for (int i = 0; i < 6; ++i) suffix += letters[pick(generator)];
    return suffix;
}

// Whether the file open as `handle` belongs to this user: its owner is the user, or the
// owner the user's new files get (an administrator's are the Administrators group's).
bool owned_by_user(HANDLE handle) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    bool mine = false;
    const std::vector<unsigned char> user = token_information(TokenUser);
    const std::vector<unsigned char> default_owner = token_information(TokenOwner);
    if (!user.empty() &&
        EqualSid(owner, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid))
        mine = true;
    if (!default_owner.empty() &&
        EqualSid(owner, reinterpret_cast<const TOKEN_OWNER*>(default_owner.data())->Owner))
        mine = true;
    LocalFree(descriptor);
    return mine;
}

// The key of the directory `path` opened for deletion, not through a link or junction,
// when it is this user's (`check_owner`); the handle is kept in `kept` when asked for.
std::optional<FileKey> private_directory_key(const std::wstring& path, bool check_owner,
                                             WinHandle* kept = nullptr) {
    WinHandle handle(
        CreateFileW(path.c_str(), DELETE | READ_CONTROL | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!handle || !GetFileInformationByHandle(handle.get(), &info) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        (check_owner && !owned_by_user(handle.get())))
        return std::nullopt;
    if (kept) *kept = std::move(handle);
    return FileKey{info.dwVolumeSerialNumber,
                   (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

// Marks the directory `path` as the tool's; false with the errno when it cannot.
bool mark(const std::wstring& path, int& error) {
    const WinHandle made(CreateFileW(joined_wide(path, widen(private_dir_mark)).c_str(),
                                     GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                     nullptr));
    if (!made) error = last_windows_errno();
    return static_cast<bool>(made);
}

// The name of a directory in the ANSI code page, or its short (8.3) name where the long
// one does not fit; false when neither does.
bool ansi_directory(const std::wstring& path, std::string& ansi) {
    if (ansi_of(path, ansi)) return true;
    wchar_t short_name[MAX_PATH + 1];
    const DWORD n = GetShortPathNameW(path.c_str(), short_name, MAX_PATH + 1);
    return n > 0 && n <= MAX_PATH && ansi_of(std::wstring(short_name, n), ansi);
}

}  // namespace

struct PrivateTempDir::Parts {
    WinHandle handle;
    std::wstring path;
    std::string ansi;  // the path as the library takes it
    int error = 0;
    bool not_ansi = false;  // made, but its name does not fit the ANSI code page
};

PrivateTempDir::PrivateTempDir(const std::string& parent) : parts_(std::make_unique<Parts>()) {
    Parts& p = *parts_;
    OwnerOnly access;
    if (!access.get()) {
        p.error = last_windows_errno();
        return;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring path = joined_wide(widen(parent), L"korumi." + random_suffix());
        if (!CreateDirectoryW(path.c_str(), access.get())) {
            if (GetLastError() == ERROR_ALREADY_EXISTS) continue;
            p.error = last_windows_errno();
            return;
        }
        // Held without FILE_SHARE_DELETE: it cannot be renamed or removed meanwhile.
        p.handle = WinHandle(CreateFileW(path.c_str(), FILE_LIST_DIRECTORY,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        // Another run's sweep is taking the empty directory away (it has it open for
        // deletion, or has removed it): a new name is tried.
        if (!p.handle) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_SHARING_VIOLATION ||
                error == ERROR_ACCESS_DENIED) {
                p.error = errno_from_windows(error);
                RemoveDirectoryW(path.c_str());
                continue;
            }
        }
        // Then marked as the tool's: a later run removes it if this one is killed, and
        // never while the handle is held.
        if (!p.handle || !mark(path, p.error)) {
            if (!p.handle) p.error = last_windows_errno();
            p.handle.reset();
            DeleteFileW(joined_wide(path, widen(private_dir_mark)).c_str());
            RemoveDirectoryW(path.c_str());
            return;
        }
        p.error = 0;
        p.path = path;
        if (!ansi_directory(path, p.ansi)) {
            p.not_ansi = true;
            p.handle.reset();
            DeleteFileW(joined_wide(path, widen(private_dir_mark)).c_str());
            RemoveDirectoryW(path.c_str());
        }
        return;
    }
    if (p.error == 0) p.error = EEXIST;
}

PrivateTempDir::PrivateTempDir(DirAt parent) : PrivateTempDir(parent.path) {}

// The library removed its files: the mark and the directory go.
PrivateTempDir::~PrivateTempDir() {
    if (!parts_->handle) return;
    DeleteFileW(joined_wide(parts_->path, widen(private_dir_mark)).c_str());
    parts_->handle.reset();
    RemoveDirectoryW(parts_->path.c_str());
}

// Opening it for deletion fails while the run that made it holds it (its handle shares no
// deletion); the directory is opened so, not through a link or junction, and must be this
// user's. A marked one loses its files (the library's temporary files are removed by
// Windows with the process that made them, so the mark is all there is unless the system
// stopped first), and then the directory goes, through a handle of the same directory. A
// run ended between making its directory and marking it, or while removing it, leaves it
// empty and unmarked: such a one goes too, by a removal that the system refuses for a
// directory holding anything.
bool remove_if_abandoned(DirAt dir, const std::string& name) {
    const std::wstring path = widen(name_in(dir, name));
    WinHandle unmarked;
    std::optional<FileKey> key = private_directory_key(path, true, &unmarked);
    if (!key) return false;
    const DWORD marked = GetFileAttributesW(joined_wide(path, widen(private_dir_mark)).c_str());
    if (marked == INVALID_FILE_ATTRIBUTES) {
        FILE_DISPOSITION_INFO remove{TRUE};
        return SetFileInformationByHandle(unmarked.get(), FileDispositionInfo, &remove,
                                          sizeof remove);
    }
    unmarked.reset();
    if (marked & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    WIN32_FIND_DATAW found{};
    if (const FileSearch search{joined_wide(path, L"*"), found}) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileW(joined_wide(path, found.cFileName).c_str());
        } while (FindNextFileW(search.get(), &found));
    }
    WinHandle handle;
    if (private_directory_key(path, false, &handle) != key) return false;
    FILE_DISPOSITION_INFO remove{TRUE};
    return SetFileInformationByHandle(handle.get(), FileDispositionInfo, &remove, sizeof remove);
}

bool PrivateTempDir::created() const {
    return static_cast<bool>(parts_->handle);
}

std::string PrivateTempDir::failure() const {
    if (parts_->not_ansi)
        return "its name does not fit the ANSI code page; name another with --temp";
    return std::string("cannot create a temporary directory: ") + std::strerror(parts_->error);
}

const std::string& PrivateTempDir::path() const {
    return parts_->ansi;
}

// Windows opens no file relative to a directory handle: the library takes the name.
int PrivateTempDir::fd() const {
    return -1;
}

struct PendingOutput::Parts {
    std::wstring destination;
    int fd = -1;  // a C runtime descriptor of the hidden file's handle
    int error = 0;
    ~Parts() {
        if (fd >= 0) _close(fd);
    }
};

// The files get the folder's access list, as Windows programs' files do: `mode` is for
// systems with permission bits.
PendingOutput::PendingOutput(DirAt dir, const std::string& name, mode_t mode)
    : PendingOutput(name_in(dir, name), mode) {}

PendingOutput::PendingOutput(const std::string& destination, mode_t /*mode*/)
    : parts_(std::make_unique<Parts>()) {
    Parts& p = *parts_;
    p.destination = windows_path(destination);
    const std::wstring dir = parent_of(p.destination);
    const std::wstring prefix =
        dir + widen(hidden_output_prefix(utf8_of(p.destination.substr(dir.size()))));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring path = prefix + random_suffix();
        WinHandle handle(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                     FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                     nullptr));
        if (!handle) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            p.error = last_windows_errno();
            return;
        }
        FILE_DISPOSITION_INFO remove{TRUE};
        if (!SetFileInformationByHandle(handle.get(), FileDispositionInfo, &remove,
                                        sizeof remove)) {
            p.error = last_windows_errno();
            return;
        }
        p.fd = descriptor_of(handle);
        if (p.fd < 0) p.error = EMFILE;
        return;
    }
    p.error = EEXIST;
}

// An output not committed goes with its handle.
PendingOutput::~PendingOutput() = default;

bool PendingOutput::created() const {
    return parts_->fd >= 0;
}

int PendingOutput::fd() const {
    return parts_->fd;
}

int PendingOutput::error() const {
    return parts_->error;
}

PendingOutput::Commit PendingOutput::commit(bool replace) {
    Parts& p = *parts_;
    const HANDLE handle = handle_of(p.fd);
    FILE_DISPOSITION_INFO keep{FALSE};
    if (!SetFileInformationByHandle(handle, FileDispositionInfo, &keep, sizeof keep)) {
        p.error = last_windows_errno();
        return Commit::failed;
    }
    // FILE_RENAME_INFO with the whole destination name after it.
    const std::size_t name_bytes = p.destination.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = replace ? TRUE : FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(name_bytes);
    std::copy(p.destination.begin(), p.destination.end(), rename->FileName);
    if (SetFileInformationByHandle(handle, FileRenameInfo, rename,
                                   static_cast<DWORD>(buffer.size()))) {
        return Commit::done;
    }
    const DWORD error = GetLastError();
    p.error = errno_from_windows(error);
    FILE_DISPOSITION_INFO remove{TRUE};
    SetFileInformationByHandle(handle, FileDispositionInfo, &remove, sizeof remove);
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? Commit::exists
                                                                       : Commit::failed;
}

// The default on Windows: %TEMP% as GetTempPathW gives it, without its last separator, in
// UTF-8.
std::string default_temp_parent() {
    wchar_t buffer[MAX_PATH + 2];
    const DWORD n = GetTempPathW(MAX_PATH + 2, buffer);
    std::wstring path(buffer, n > 0 && n <= MAX_PATH + 1 ? n : 0);
    if (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return utf8_of(path.empty() ? L"." : path);
}

}  // namespace korumi::cli
