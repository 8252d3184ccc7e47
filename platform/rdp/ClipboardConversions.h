#pragma once

#include "ClipboardChannel.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

class QMimeData;

namespace jem::rdp {

// The desktop's clipboard (MIME types, QImage) against the channel's formats. Only
// `LocalFormats` and `TakeLocalData` read a QMimeData and belong on the GUI thread; the
// conversions run on any thread.

// The formats announced for the desktop clipboard's contents.
std::vector<ClipboardFormat> LocalFormats(const QMimeData& data);

// A MIME type offered on the desktop for the server's clipboard, and the server's formats that
// can serve it, best first: a server may list a format it then fails to deliver.
struct OfferedType {
    QString mimeType;
    std::vector<uint32_t> formatIds;
};
std::vector<OfferedType> OfferedTypes(const std::vector<ClipboardFormat>& serverFormats);

// What a server's request needs of the desktop clipboard, copied cheaply on the GUI thread.
struct LocalData {
    uint32_t formatId = 0;
    QString text;
    QByteArray png;
    QImage image;
};
LocalData TakeLocalData(const QMimeData& data, uint32_t formatId);
// The bytes of the requested format; nothing when the desktop clipboard has no such data.
std::optional<QByteArray> EncodeForServer(const LocalData& local);
// The server's data in the form QMimeData hands out for `mimeType`: QString for text and
// HTML, QImage for "application/x-qt-image", PNG bytes for "image/png"; invalid when the
// data cannot be read.
QVariant DecodeFromServer(uint32_t formatId, const QString& mimeType, const QByteArray& data);

QByteArray EncodeDibImage(const QImage& image, bool v5);
QImage DecodeDibImage(const QByteArray& dib);

} // namespace jem::rdp
