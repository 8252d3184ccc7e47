#pragma once

#include "ClipboardConversions.h"

#include <QHash>
#include <QMimeData>
#include <QPointer>
#include <vector>

namespace jem::rdp {

class ClipboardBridge;

// The server's clipboard as the desktop sees it: the MIME types its formats stand for,
// each fetched from the server the first time a program asks for it.
class RemoteClipboardData : public QMimeData {
    Q_OBJECT
public:
    RemoteClipboardData(ClipboardBridge* bridge, std::vector<OfferedType> offered);
    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    QPointer<ClipboardBridge> bridge_;
    std::vector<OfferedType> offered_;
    mutable QHash<QString, QVariant> fetched_;
};

} // namespace jem::rdp
