#include "RemoteClipboardData.h"

#include "ClipboardBridge.h"

namespace jem::rdp {

RemoteClipboardData::RemoteClipboardData(ClipboardBridge* bridge, std::vector<OfferedType> offered)
    : bridge_(bridge), offered_(std::move(offered)) {}

QStringList RemoteClipboardData::formats() const {
    QStringList types;
    for (const OfferedType& o : offered_)
        types << o.mimeType;
    return types;
}

bool RemoteClipboardData::hasFormat(const QString& mimeType) const {
    return formats().contains(mimeType);
}

QVariant RemoteClipboardData::retrieveData(const QString& mimeType, QMetaType) const {
    if (const auto found = fetched_.constFind(mimeType); found != fetched_.constEnd())
        return *found;
    for (const OfferedType& o : offered_) {
        if (o.mimeType != mimeType)
            continue;
        const QVariant value = bridge_ ? bridge_->fetch(o.formatIds, mimeType) : QVariant();
        if (value.isValid())
            fetched_.insert(mimeType, value);
        return value;
    }
    return {};
}

} // namespace jem::rdp
