#include "run_source.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "korumi/picture.hpp"
#include "picture_input.hpp"
#include "png_signature.hpp"

namespace wkaprone {
namespace {

// The name of the plain BMP file in the run's own directory; the converters' temporary
// names there are others.
constexpr const char* kMadeName = "source.bmp";

// The front end reduces no colours: a picture of more says how the tool does it.
constexpr std::string_view kMoreColoursRemedy = ": convert it with korumi tomag --colours 256";

class OwnFile {
public:
    explicit OwnFile(const QByteArray& name)
        : fd_(::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)) {}
    ~OwnFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    OwnFile(const OwnFile&) = delete;
    OwnFile& operator=(const OwnFile&) = delete;
    int get() const { return fd_; }
    // Closes it; false when the system reports that the bytes did not all arrive.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

}  // namespace

RunSource RunSource_Prepare(const QString& path, const QString& run_dir) {
    RunSource source{path, false, QString()};
    QFile file(path);
    // What cannot be read here is the runs' to report, as for any BMP file.
    if (!file.open(QIODevice::ReadOnly)) return source;
    const QByteArray bytes = file.readAll();
    file.close();
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    const auto size = static_cast<std::size_t>(bytes.size());

    korumi::picture::InputOptions options;
    options.more_colours_remedy = kMoreColoursRemedy;
    korumi::picture::PictureInput input;
    if (korumi::picture::is_png(data, size)) {
        input = korumi::picture::picture_from_png(data, size, options);
    } else if (bytes.startsWith("BM")) {
        input = korumi::picture::picture_from_bmp_variant(data, size, options);
    } else {
        return source;
    }
    using Kind = korumi::picture::PictureInput::Kind;
    if (input.kind == Kind::file_encoder) return source;
    if (input.kind == Kind::failed) {
        source.reason = QString::fromStdString(input.error);
        return source;
    }
    const QString made = run_dir + QString::fromLatin1(kMadeName);
    OwnFile out(QFile::encodeName(made));
    if (out.get() < 0) {
        source.reason = QString::fromLocal8Bit(std::strerror(errno));
        return source;
    }
    korumi::OutputSink sink = korumi::OutputSink::descriptor(out.get());
    const korumi::Result written = korumi::write_bmp(input.picture, sink);
    if (!written) {
        source.reason = QString::fromStdString(written.message());
        return source;
    }
    if (!out.Close()) {
        source.reason = QString::fromLocal8Bit(std::strerror(errno));
        return source;
    }
    source.path = made;
    source.made = true;
    return source;
}

}  // namespace wkaprone
