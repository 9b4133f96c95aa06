// The image handler of the "mag" format: reads a MAG file from its device into an indexed
// QImage with the header texts as its text keys, and writes an image as a MAG file whose
// palette levels are exactly the image's. A refused file or image leaves the reason in
// errorString() and in a warning of the logging category "korumi.mag": Qt's QImageReader
// and QImageWriter have no way to take a handler's reason, so for their callers the
// warning is where it shows.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QImageIOHandler>
#include <QString>
#include <QVariant>

#include "device_bytes.hpp"

namespace korumi::qt {

class MagHandler : public QImageIOHandler {
public:
    bool canRead() const override;
    bool read(QImage* image) override;
    bool write(const QImage& image) override;
    QVariant option(ImageOption option) const override;
    bool supportsOption(ImageOption option) const override;
    // Description: the texts QImageWriter::setText() gave, for the next write.
    void setOption(ImageOption option, const QVariant& value) override;

    // Whether the device's next bytes are the magic "MAKI02  ", without reading them.
    static bool canRead(QIODevice* device);
    // Why the last read or write failed; empty after a success.
    QString errorString() const { return error_; }

private:
    // Reads the device once: the header for option(), the whole file for read().
    bool load() const;
    bool fail(const QString& why) const;

    mutable bool loaded_ = false;
    mutable bool load_ok_ = false;
    mutable MagBytes file_;
    mutable QString error_;
    QString description_;
};

}  // namespace korumi::qt
