#include "run_source.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

#include "korumi/picture.hpp"
#include "picture_data.hpp"
#include "picture_input.hpp"
#include "png_signature.hpp"

namespace wkaprone {
namespace {

// The name of the plain BMP file in the run's own directory; the converters' temporary
// names there are others.
constexpr const char* kMadeName = "source.bmp";

// The front end reduces no colours: a picture of more says how the tool does it.
// The layer's words for a picture of more colours than MAG holds.
constexpr std::string_view kMoreColours = "MAG holds at most 256";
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

using Kind = korumi::picture::PictureInput::Kind;

// The picture layer's reading of the file at `path`; none when the runs take the file as
// it is (it cannot be read here, it is neither PNG nor BMP, or the library's file encoder
// takes it), and say themselves why they refuse it.
std::optional<korumi::picture::PictureInput> Layer_Read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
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
        return std::nullopt;
    }
    if (input.kind == Kind::file_encoder) return std::nullopt;
    return input;
}

}  // namespace

bool Layer_Lifts(korumi::Error rule) {
    switch (rule) {
        case korumi::Error::compressed_bmp:
        case korumi::Error::top_down_bmp:
        case korumi::Error::os2_bmp:
        case korumi::Error::unsupported_bmp_header:
        case korumi::Error::unsupported_depth:
            return true;
        default:
            return false;
    }
}

korumi::Error RunSource_Refusal(const QString& path) {
    const std::optional<korumi::picture::PictureInput> input = Layer_Read(path);
    if (input && input->kind == Kind::picture) return korumi::Error::none;
    if (input && input->library_error != korumi::Error::none) return input->library_error;
    // The library's own check names the rule of a file the runs take as it is, and of a
    // picture the layer refuses for a rule of the library (its size, its rows).
    const korumi::Error rule = Bmp_Refusal(path);
    if (!input || !Layer_Lifts(rule)) return rule;
    // The layer refused the picture for its own reason.
    return input->error.find(kMoreColours) != std::string::npos ? korumi::Error::unsupported_depth
                                                                : korumi::Error::read_error;
}

RunSource RunSource_Prepare(const QString& path, const QString& run_dir) {
    RunSource source{path, false, QString()};
    // What cannot be read here is the runs' to report, as for any BMP file.
    const std::optional<korumi::picture::PictureInput> read = Layer_Read(path);
    if (!read) return source;
    const korumi::picture::PictureInput& input = *read;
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
