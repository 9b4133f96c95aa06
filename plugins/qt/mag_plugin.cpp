/*
 * Tells Qt what it can do with "mag" and makes the handlers. A named format is answered without
 * looking at the device; with no name, reading depends on the magic and writing only on the device
 * being writable.
 */
#include "mag_plugin.hpp"

#include "mag_handler.hpp"

namespace korumi::qt {

QImageIOPlugin::Capabilities MagPlugin::capabilities(QIODevice* device,
                                                     const QByteArray& format) const {
    if (format == "mag") return Capabilities(CanRead | CanWrite);
    if (!format.isEmpty() || !device || !device->isOpen()) return {};
    Capabilities found;
    if (device->isReadable() && MagHandler::canRead(device)) found |= CanRead;
    if (device->isWritable()) found |= CanWrite;
    return found;
}

QImageIOHandler* MagPlugin::create(QIODevice* device, const QByteArray& format) const {
    auto* handler = new MagHandler;
    handler->setDevice(device);
    handler->setFormat(format.isEmpty() ? QByteArray("mag") : format);
    return handler;
}

}  // namespace korumi::qt
