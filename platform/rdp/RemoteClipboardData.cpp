#include "RemoteClipboardData.h"

#include "ClipboardBridge.h"

#include <QClipboard>
#include <QGuiApplication>

namespace jem::rdp {

RemoteClipboardData::RemoteClipboardData(ClipboardBridge* bridge, std::vector<OfferedType> offered)
    : bridge_(bridge), offered_(std::move(offered)) {}

QStringList RemoteClipboardData::formats() const {
    QStringList types;
    for (const OfferedType& o : offered_)
        if (!retired_ || fetched_.contains(o.mimeType))
            types << o.mimeType;
    return types;
}

bool RemoteClipboardData::hasFormat(const QString& mimeType) const {
    return formats().contains(mimeType);
}

void RemoteClipboardData::retire() {
    retired_ = true;
}

void RemoteClipboardData::replaceWith(std::unique_ptr<QMimeData> next) {
    replacing_ = true;
    next_ = std::move(next);
    if (reading_ == 0)
        handOver(); // deletes this
}

void RemoteClipboardData::handOver() {
    if (!replacing_ || reading_ > 0)
        return; // the read running now hands over when it returns
    QClipboard* clipboard = QGuiApplication::clipboard();
    std::unique_ptr<QMimeData> next = std::move(next_);
    replacing_ = false;
    if (clipboard->mimeData(QClipboard::Clipboard) != this)
        return; // no longer on the desktop: nothing to replace
    // QClipboard deletes this data now; nothing here may be touched afterwards.
    if (next)
        clipboard->setMimeData(next.release(), QClipboard::Clipboard);
    else
        clipboard->clear(QClipboard::Clipboard);
}

QVariant RemoteClipboardData::retrieveData(const QString& mimeType, QMetaType) const {
    if (const auto found = fetched_.constFind(mimeType); found != fetched_.constEnd())
        return *found;
    if (retired_ || !bridge_)
        return {};
    for (const OfferedType& o : offered_) {
        if (o.mimeType != mimeType)
            continue;
        const std::vector<uint32_t> formatIds = o.formatIds;
        // Another program taking the desktop's clipboard during the wait deletes this data too.
        const QPointer<const RemoteClipboardData> alive(this);
        ++reading_;
        const QVariant value = bridge_->fetch(formatIds, mimeType);
        if (!alive)
            return value;
        --reading_;
        if (value.isValid())
            fetched_.insert(mimeType, value);
        if (reading_ == 0 && replacing_)
            // After the program reading this data has returned to the event loop.
            QMetaObject::invokeMethod(const_cast<RemoteClipboardData*>(this), &RemoteClipboardData::handOver,
                                      Qt::QueuedConnection);
        return value;
    }
    return {};
}

} // namespace jem::rdp
