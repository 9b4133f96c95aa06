// The conversion library, loaded by its file name from the program's own directory (or,
// installed, by its runtime name through the system's loader) at the first high-speed run
// and kept until the program ends.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace wkaprone {

#ifdef _WIN32
inline constexpr const char* kLibraryFile = "KORUMI.DLL";
#else
inline constexpr const char* kLibraryFile = "libkorumi.so";
#endif

// The name under which the program binds the conversion; the library's export is matched
// without regard to case.
inline constexpr const char* kConvertFunction = "CNV_tomag";

// The places of the library, in the order they are tried: the file in the program's own
// directory, an absolute name (the build puts a copy beside the program), then the
// library's runtime name (libkorumi.so.0 on POSIX), which the system's loader looks up as
// it looks up the libraries of every program (the installed program's run path, the
// system's library directories). The current directory is never consulted.
QStringList Library_Candidates(const QString& program_dir);

// The library in the program's own directory when that file exists, otherwise the runtime
// name. (When neither loads, the message box names the file in the program's directory.)
QString Library_Locate(const QString& program_dir);

using CnvToMag = std::int16_t (*)(const char* bmp_path, const char* mag_path,
                                  const char* header_text, const char* temp_dir);
using LastError = int (*)();
using ErrorText = const char* (*)(int code);

class KorumiLibrary {
public:
    KorumiLibrary();
    ~KorumiLibrary();
    KorumiLibrary(const KorumiLibrary&) = delete;
    KorumiLibrary& operator=(const KorumiLibrary&) = delete;

    enum class Status { bound, no_library, no_function };

    // Loads the library (an absolute name, or the runtime name) and binds the conversion. Once
    // bound it stays bound; after a failure the next call tries again (the library may have been
    // installed meanwhile).
    Status Load(const QString& library_path);

    // The bound conversion (only after Load returned bound).
    CnvToMag CNV_tomag() const { return convert_; }

    // The loader's reason for the last failure, for the message box.
    const QString& Failure_Text() const { return failure_; }

    // The library's reason for the calling thread's last conversion (korumi_last_error and
    // korumi_error_text), or none (code 0, text empty) when it completed or the library has
    // no reasons to give.
    struct Reason {
        int code = 0;
        QString text;
    };
    Reason Last_Reason() const;

private:
    struct Closer {
        void operator()(void* handle) const;
    };
    std::unique_ptr<void, Closer> handle_;
    CnvToMag convert_ = nullptr;
    LastError last_error_ = nullptr;
    ErrorText error_text_ = nullptr;
    Status status_ = Status::no_library;
    QString failure_;
};

}  // namespace wkaprone
