// Every call the tool makes of the system it runs on, in one place. posix/ and windows/
// each implement all of it and the build takes one of them; the conversion flow, the job
// list, the messages and the help text above it are the same on every system.
//
// Names are held as the command line gives them: bytes on POSIX, UTF-8 on Windows (where
// the system side turns them back into UTF-16 at each call). Descriptors are the C
// runtime's: POSIX file descriptors, or on Windows descriptors of Windows handles, the
// kind InputSource and OutputSink take there. Failures carry an errno.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "list_names.hpp"
#include "unique_fd.hpp"

namespace korumi::cli {

// ---- the process

// Opens the null device on each of descriptors 0, 1 and 2 that is closed (a program
// started with `2>&-` would otherwise give descriptor 2 to the first file it opens, and
// every message after that would be written into it), and makes the standard streams
// carry bytes unchanged. False when that cannot be done: the program must not go on.
bool open_closed_standard_streams();
// Whether descriptor `fd` (0, 1 or 2) was closed when the program started, before
// open_closed_standard_streams gave it the null device: "-" then names no stream.
bool standard_stream_was_closed(int fd);
// A write to a pipe nobody reads or past a file size limit is then a failed write with a
// message, not the end of the program with its temporary files left.
void ignore_write_signals();
// A terminal: on Windows a console (GetConsoleMode takes the handle), not any character
// device: NUL is none.
bool is_terminal(int fd);
// What a text given to write_text() is: messages for people (standard error), or output
// that programs read too (help, info, the plans of --dry-run on standard output).
enum class TextUse { messages, data };
// Writes one piece of UTF-8 text in one call where the system allows; 0 or the errno. On
// POSIX the bytes as they are. On Windows a console is given the characters (WriteConsoleW),
// whatever its code page; otherwise messages are written in the console's output code page
// (GetConsoleOutputCP, what a program that reads them, or `type`, takes them in), and in
// UTF-8 when the process has no console, and data always in UTF-8, as on Linux.
int write_text(int fd, std::string_view text, TextUse use);
// How many descriptors the process may have open at once (RLIMIT_NOFILE, or the C
// runtime's table on Windows), and how many are open now.
std::size_t descriptor_limit();
std::size_t descriptors_in_use();

// What --help and --version say of this system.
struct SystemTexts {
    const char* name_in_version;  // after the library's version: "" or ", Windows"
    const char* temp_default;     // --temp: where temporary files go by default
    const char* list_names;       // --files-from: how the names of a list are taken
    const char* header_encoding;  // how the header texts are taken
    const char* licence_file;     // the licence's file as the program is shipped with it
};
extern const SystemTexts system_texts;

// ---- the conventions of names and command lines

struct NameConventions {
    // Windows: "/?" asks for help; the tool expands the wildcards of its file operands
    // (cmd passes them on); a name's last part that is a device name (CON, NUL, COM1 ...,
    // name_rules.hpp) is refused, and its trailing dots and spaces are no part of it.
    bool windows = false;
};
extern const NameConventions name_conventions;

// What a file operand stands for: itself or, where the system leaves wildcards to the
// program (Windows), the names they match in the operand's folder, in a stable order (the
// folder part as given); `problem` when they match none.
struct OperandNames {
    std::vector<std::string> names;
    std::string problem;
};
OperandNames expand_operand(const std::string& operand);
// How the names of a --files-from list are read (list_names.hpp).
ListReading list_reading();
// Another program has the file open and shares no deletion with others, so that it can be
// neither replaced nor removed (Windows); false where the system has no such rule.
bool held_by_another_program(const std::string& path);

// ---- files dropped on the program

// The console is the program's own, made for it when Explorer started it, and closes when
// it ends: a message would vanish unread. False where no such console is made.
bool console_closes_with_program();
// Waits for a key pressed in the console.
void wait_for_key();

// ---- directories held open

// What a file is while it exists, whatever its names: its device and inode (on Windows
// the volume's serial number and the file's index).
struct FileKey {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    bool operator==(const FileKey&) const = default;
};

// An open directory as the calls below take it: its descriptor, relative to which POSIX
// makes, opens, renames and removes every name in it, and its name, which messages show
// and Windows uses (where the descriptor holds the directory so that it cannot be renamed
// or removed meanwhile, and the calls go by name).
struct DirAt {
    int fd;
    const std::string& path;
};

enum class DirectoryUse {
    names,    // names are made, opened and renamed in it (a directory that others may only
              // write into, mode 0733, serves)
    listing,  // its entries are read too
};

struct OpenedDirectory {
    UniqueFd fd;
    FileKey key;
    int error = 0;  // the errno when it did not open
};
// The directory named `path` by the caller, a link followed as for any name the caller
// gives.
OpenedDirectory open_directory(const std::string& path, DirectoryUse use);
// The directory `name` in `parent`, never through a symbolic link (nor a junction): ELOOP.
OpenedDirectory open_directory_at(DirAt parent, const std::string& name, DirectoryUse use);
// Makes the directory `name` in `parent` (0777 less the umask); 0 or the errno (EEXIST
// when anything has the name).
int make_directory_at(DirAt parent, const std::string& name);
// What the calls below take for "the directory `name` in `dir`", as messages show it.
std::string name_in(DirAt dir, const std::string& name);

// ---- reading

struct InputFile {
    UniqueFd fd;
    int error = 0;         // the errno of a failed open
    bool regular = false;  // a regular file (or a link to one)
    bool socket = false;   // a socket, which no open() reads (the open failed)
};
// Opened for reading without waiting (a FIFO does not block) and without becoming a
// controlling terminal; pipes, devices and sockets are for the caller to refuse.
InputFile open_input(const std::string& path);
// The same of `name` in the open directory `dir`.
InputFile open_input_at(DirAt dir, const std::string& name);
// Up to `count` bytes at `at` (a short count only at the end), without regard to the
// descriptor's position; the count read, or -1 with the errno in `error`.
long long read_at(int fd, std::uint8_t* out, std::size_t count, std::uint64_t at, int& error);
// Up to `count` bytes from where the descriptor stands (standard input, a list): the
// count read, 0 at the end, or -1 with the errno in `error`.
long long read_some(int fd, std::uint8_t* out, std::size_t count, int& error);
// A list of names (--files-from), opened to be read to its end; a pipe is waited for.
UniqueFd open_list(const std::string& path, int& error);

// ---- what stands under a name

struct Standing {
    bool exists = false;  // anything has the name, even a link that leads nowhere
    enum class Kind { none, regular, directory, device, other } kind = Kind::none;
};
// `kind`: what the name leads to (a device is a character device or a pipe).
Standing stand(const std::string& path);
Standing stand_at(DirAt dir, const std::string& name);
// What the name leads to (a link followed), if anything.
std::optional<FileKey> file_key_at(DirAt dir, const std::string& name);
// Both names lead to one file.
bool same_file(const std::string& a, const std::string& b);
// What makes one file whatever its names: the device and inode on POSIX, the volume serial
// number and file index on Windows. Of what a name leads to (its links followed), and of
// what a descriptor is open on; none where the system tells none.
struct FileId {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FileId&) const = default;
};
std::optional<FileId> file_id(const std::string& name);
std::optional<FileId> descriptor_id(int fd);
// The size of a regular file (or a link to one), 0 for anything else.
std::uint64_t regular_size(const std::string& path);
std::uint64_t regular_size_at(DirAt dir, const std::string& name);
// The names of this process's own descriptors ("/dev/stdout", "/dev/fd/1"), known by what
// they lead to however they are spelled ("//dev/stdout", "/proc/thread-self/fd/1", a link
// to one), and any name of the very file standard output or error is: opening them by
// name would reopen or replace the link instead of writing what the descriptor leads to.
// The descriptor, where the system has such names.
std::optional<int> own_stream(const std::string& name);
// The name lies in the system's own directories of devices and processes (/dev and /proc,
// not a file system mounted below them such as /dev/shm), however it is spelled: the tool
// makes no file there, so that no system link is ever replaced.
bool in_system_tree(const std::string& name);
// 0 when the descriptor is open, otherwise the errno.
int stream_error(int fd);

// ---- writing

// Writes all of `size` bytes, going on after short writes and interruptions. 0, or the
// errno of the failed call (EPIPE for a reader that went away).
int write_all(int fd, const std::uint8_t* data, std::size_t size);
// A device or a pipe named by -o, opened for writing.
UniqueFd open_device(const std::string& path, int& error);
// 0 and the size of an open file, or the errno.
int descriptor_size(int fd, std::uint64_t& size);

// The times a file was last read and written, as the system counts them.
struct FileTimes {
    std::int64_t accessed_seconds = 0;
    std::uint32_t accessed_nanoseconds = 0;
    std::int64_t modified_seconds = 0;
    std::uint32_t modified_nanoseconds = 0;
};
std::optional<FileTimes> file_times(int fd);
int set_file_times(int fd, const FileTimes& times);  // 0 or the errno

// thumbnail: the existing file under the name, to be written in place, so that a program
// that made it and holds it open (a file manager's thumbnailer service) reads the thumbnail
// through its own descriptor. Only a regular file of this user with no other name serves,
// opened without following a link and without waiting, and looked at again through the
// descriptor; a file of another user, a second name of a file, a link, a device, a pipe or
// a missing name gives none, and the output is then written as any other. Where the
// system writes no file in place, none.
UniqueFd open_own_file(const std::string& path);
UniqueFd open_own_file_at(DirAt dir, const std::string& name);

// The file of --report by its name, opened for writing before anything converts, without
// following a link and without waiting for the reader of a pipe: a new file, or, with
// `replace`, an existing regular file that has no other name. An existing file is not
// emptied here: the caller first makes sure that it is none of the run's own files.
struct ReportFile {
    enum class Refusal { none, exists, link, directory, not_regular, other_names, failed };
    UniqueFd fd;
    Refusal refusal = Refusal::none;
    int error = 0;         // failed: the errno
    bool existed = false;  // an existing file was opened, its old content still in it
};
ReportFile open_report_file(const std::string& path, bool replace);
// The open file cut to nothing; 0 or the errno.
int empty_file(int fd);
// A stream that writes through the descriptor and owns it from then on (lines end with LF
// on every system); nullptr with the errno, the descriptor closed.
std::FILE* stream_of(UniqueFd fd, int& error);
// A descriptor of its own on what `fd` is open on (--report /dev/stderr); none with the errno.
UniqueFd duplicate(int fd, int& error);

// ---- private directories and safe outputs

// Where the private temporary directories are made when --temp names none.
std::string default_temp_parent();

// The private directory of one conversion's temporary files, "korumi.XXXXXX" in `parent`:
// made new, for this user only, and held so that nobody can swap it while the library
// works in it. Removed when it goes.
class PrivateTempDir {
public:
    explicit PrivateTempDir(const std::string& parent);
    // In the open directory `parent`, which the caller keeps open for as long as this lives.
    explicit PrivateTempDir(DirAt parent);
    PrivateTempDir(const PrivateTempDir&) = delete;
    PrivateTempDir& operator=(const PrivateTempDir&) = delete;
    ~PrivateTempDir();

    bool created() const;
    // Why it was not made ("cannot create a temporary directory: ...").
    std::string failure() const;
    // As the library takes it: its name, and the descriptor its files are made relative
    // to (-1 where the system opens no file relative to a directory).
    const std::string& path() const;
    int fd() const;

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

// An output written through the descriptor of a new hidden file beside the destination
// (".NAME.korumi-XXXXXX", which no "*.bmp" / "*.mag" pattern matches; ".korumi-XXXXXX"
// for a long NAME: hidden_names.hpp) and renamed into
// place only when the conversion succeeded. Until then, and on any failure, an old file
// under the destination's name stays untouched and the hidden file goes. No name is looked
// up again after it was made, so another user cannot redirect the output.
class PendingOutput {
public:
    // `mode`: the permissions the output will have, where the system has them.
    PendingOutput(const std::string& destination, mode_t mode);
    // The destination `name` in the open directory `dir`, which the caller keeps open for as
    // long as this lives; no name above it is looked up.
    PendingOutput(DirAt dir, const std::string& name, mode_t mode);
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;
    ~PendingOutput();

    bool created() const;
    int fd() const;
    int error() const;  // errno of the failed step

    enum class Commit { done, exists, not_regular, failed };
    // Without `replace` an existing destination is never overwritten, even one that
    // appeared during the conversion; with it, only a regular file (or a link to one) is
    // replaced.
    Commit commit(bool replace);

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

// ---- what killed runs leave behind

// The empty file in each private directory that marks it as the tool's.
inline constexpr const char* private_dir_mark = "made-by-korumi";
// Removes the directory `name` in `dir`, with the files in it, when a run of this user
// that was killed left it: a private directory marked as the tool's, this user's, no link,
// and held by no running process (a live run holds each of its private directories: with a
// lock on POSIX, on Windows with a handle that shares no deletion). True when it went.
bool remove_if_abandoned(DirAt dir, const std::string& name);

// ---- the names below a directory (-r)

std::filesystem::path path_of(const std::string& name);
std::string name_of(const std::filesystem::path& path);
// `base` and a name below it, with one separator.
std::string joined(const std::string& base, const std::string& name);

struct DirEntry {
    std::string name;
    bool directory = false;
};
// The entries of `dir` (opened for listing) that -r looks at: its directories (not those
// reached through a link), and the regular files (or links to one) whose name `wanted`
// takes. In no order; 0 or the errno.
int read_directory(DirAt dir, const std::function<bool(std::string_view)>& wanted,
                   std::vector<DirEntry>& entries);
// What makes two outputs one file, however they are named (links, "." and "..", or on
// Windows the letter case); a key to compare.
std::string output_identity(const std::string& output);

// ---- interruptions

// Signals (POSIX) or console events (Windows) that end the program remove what the
// conversions under way made, and the program ends with 128 + the signal's number (130
// for Ctrl+C). Called once, before any worker starts; 0 or the errno.
int install_interrupt_cleanup();
// Between conversions: an interruption that came ends the program here.
void take_pending_interrupt();
// Held by each conversion while it runs.
class RunningConversion {
public:
    RunningConversion();
    ~RunningConversion();
    RunningConversion(const RunningConversion&) = delete;
    RunningConversion& operator=(const RunningConversion&) = delete;
};
// The run was interrupted: a conversion still under way must not put its output in place.
bool interrupted();

}  // namespace korumi::cli
