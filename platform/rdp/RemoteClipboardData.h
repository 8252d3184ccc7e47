#pragma once

#include "ClipboardConversions.h"

#include <QHash>
#include <QMimeData>
#include <QPointer>
#include <memory>
#include <vector>

namespace jem::rdp {

class ClipboardBridge;

// The server's clipboard as the desktop sees it: the MIME types its formats stand for,
// each fetched from the server the first time a program asks for it.
//
// A fetch waits for the server in a local event loop, in which the server's next format list
// (or the session's end) may arrive. QClipboard deletes the data it replaces, and the program
// reading this data is still inside it, so this data is replaced only through `replaceWith`,
// which waits until no read is running.
class RemoteClipboardData : public QMimeData {
    Q_OBJECT
public:
    RemoteClipboardData(ClipboardBridge* bridge, std::vector<OfferedType> offered);
    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

    // The server's clipboard has changed since: what already crossed stays on offer, nothing
    // more is asked of the server (its answer would be the new clipboard's).
    void retire();
    // Puts `next` (nothing when null) on the desktop's clipboard in place of this data: at once,
    // or when the read running now has returned. A later call replaces an earlier `next`.
    void replaceWith(std::unique_ptr<QMimeData> next);

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    void handOver();

    QPointer<ClipboardBridge> bridge_;
    std::vector<OfferedType> offered_;
    mutable QHash<QString, QVariant> fetched_;
    bool retired_ = false;
    mutable int reading_ = 0; // fetches running inside retrieveData
    bool replacing_ = false;
    std::unique_ptr<QMimeData> next_;
};

} // namespace jem::rdp
