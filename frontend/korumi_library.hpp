// The conversion library, loaded by its file name from the program's own directory at the
// first high-speed run and kept until the program ends.
#pragma once

#include <QString>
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
