// The plugin Qt loads from its "imageformats" directory: the format "mag" (MIME type
// image/x-mag), read and written by MagHandler.
#pragma once

#include <QImageIOPlugin>

namespace korumi::qt {

class MagPlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "mag.json")

public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override;
    QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override;
};

}  // namespace korumi::qt
