// The conversion library, loaded by its file name from the program's own directory (or,
// installed, from the installation's library directory) at the first high-speed run and
// kept until the program ends.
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

// The places of the library, in the order they are tried: the program's own directory
// (the build puts a copy beside the program), then the library directory of the
// installation, where the library stands under its runtime name (libkorumi.so.0) at a
// fixed place relative to the installed program. Both are absolute names derived from the
// program's own directory; the current directory and search paths are never consulted.
QStringList Library_Candidates(const QString& program_dir);

// The first candidate that exists; when none does, the one in the program's own directory,
// which the message box then names.
QString Library_Locate(const QString& program_dir);

using CnvToMag = std::int16_t (*)(const char* bmp_path, const char* mag_path,
                                  const char* header_text, const char* temp_dir);

class KorumiLibrary {
public:
    KorumiLibrary();
    ~KorumiLibrary();
    KorumiLibrary(const KorumiLibrary&) = delete;
    KorumiLibrary& operator=(const KorumiLibrary&) = delete;

    enum class Status { bound, no_library, no_function };

    // Loads the library file (an absolute name) and binds the conversion. Once bound it
    // stays bound; after a failure the next call tries again (the library may have been
    // installed meanwhile).
    Status Load(const QString& library_path);

    // The bound conversion (only after Load returned bound).
    CnvToMag CNV_tomag() const { return convert_; }

    // The loader's reason for the last failure, for the message box.
    const QString& Failure_Text() const { return failure_; }

private:
    struct Closer {
        void operator()(void* handle) const;
    };
    std::unique_ptr<void, Closer> handle_;
    CnvToMag convert_ = nullptr;
    Status status_ = Status::no_library;
    QString failure_;
};

}  // namespace wkaprone
