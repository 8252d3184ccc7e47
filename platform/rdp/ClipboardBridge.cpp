#include "ClipboardBridge.h"

#include "RemoteClipboardData.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

Q_LOGGING_CATEGORY(lcClipboard, "jem.rdp.clipboard", QtWarningMsg)

namespace jem::rdp {

namespace {
// How long a paste waits for the server's data.
constexpr int kFetchTimeoutMs = 30000;
} // namespace

struct ClipboardBridge::Wait {
    QEventLoop loop;
    QVariant value;
    bool answered = false;
};

ClipboardBridge::ClipboardBridge(ChannelGate& gate, QObject* parent)
    : QObject(parent), clipboard_(QGuiApplication::clipboard()), channel_(gate, *this) {
    pool_.setMaxThreadCount(1); // answers leave in the order of the requests
    connect(clipboard_, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard)
            announceLocal();
    });
}

ClipboardBridge::~ClipboardBridge() {
    pool_.waitForDone();
    if (wait_)
        wait_->loop.quit();
    // The server's data can no longer be fetched.
    if (holdsServerData())
        clipboard_->clear(QClipboard::Clipboard);
}

bool ClipboardBridge::holdsServerData() const {
    return qobject_cast<const RemoteClipboardData*>(clipboard_->mimeData(QClipboard::Clipboard)) != nullptr;
}

void ClipboardBridge::clipboardReady() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            ready_ = true;
            announceLocal();
        },
        Qt::QueuedConnection);
}

void ClipboardBridge::serverFormats(std::vector<ClipboardFormat> formats) {
    QMetaObject::invokeMethod(
        this, [this, formats = std::move(formats)] { takeServerFormats(formats); }, Qt::QueuedConnection);
}

void ClipboardBridge::serverRequests(uint32_t formatId) {
    QMetaObject::invokeMethod(this, [this, formatId] { answer(formatId); }, Qt::QueuedConnection);
}

void ClipboardBridge::serverData(bool ok, QByteArray data) {
    uint32_t format;
    QString type;
    {
        std::lock_guard lock(fetchMutex_);
        format = fetchFormat_;
        type = fetchType_;
    }
    qCDebug(lcClipboard) << "server data for format" << format << (ok ? "ok," : "failed,") << data.size() << "bytes";
    // Decoded here, on FreeRDP's worker, so a large picture never holds up the GUI.
    QVariant value = ok ? DecodeFromServer(format, type, data) : QVariant();
    QMetaObject::invokeMethod(
        this,
        [this, value = std::move(value)] {
            if (wait_) {
                wait_->value = value;
                wait_->answered = true;
                wait_->loop.quit();
            }
        },
        Qt::QueuedConnection);
}

void ClipboardBridge::announceLocal() {
    if (!ready_ || holdsServerData())
        return; // our own copy of the server's clipboard goes back to nobody
    const QMimeData* data = clipboard_->mimeData(QClipboard::Clipboard);
    const std::vector<ClipboardFormat> formats = data ? LocalFormats(*data) : std::vector<ClipboardFormat>{};
    if (!channel_.announce(formats))
        qCDebug(lcClipboard) << "format list not sent";
}

void ClipboardBridge::takeServerFormats(const std::vector<ClipboardFormat>& formats) {
    if (lcClipboard().isDebugEnabled())
        for (const ClipboardFormat& f : formats)
            qCDebug(lcClipboard) << "server format" << f.id << QString::fromStdString(f.name);
    std::vector<OfferedType> offered = OfferedTypes(formats);
    if (offered.empty()) {
        if (holdsServerData())
            clipboard_->clear(QClipboard::Clipboard);
        return;
    }
    clipboard_->setMimeData(new RemoteClipboardData(this, std::move(offered)), QClipboard::Clipboard);
}

void ClipboardBridge::answer(uint32_t formatId) {
    const QMimeData* data = clipboard_->mimeData(QClipboard::Clipboard);
    if (!data || holdsServerData()) {
        channel_.respond(false, {});
        return;
    }
    LocalData local = TakeLocalData(*data, formatId);
    pool_.start([this, local = std::move(local)] {
        const std::optional<QByteArray> bytes = EncodeForServer(local);
        if (!channel_.respond(bytes.has_value(), bytes.value_or(QByteArray())))
            qCDebug(lcClipboard) << "answer not sent";
    });
}

QVariant ClipboardBridge::fetch(const std::vector<uint32_t>& formatIds, const QString& mimeType) {
    if (wait_)
        return {}; // the protocol has one request in flight at a time
    const QDeadlineTimer deadline(kFetchTimeoutMs); // one wait for all the formats tried
    QPointer<ClipboardBridge> alive(this);
    for (const uint32_t formatId : formatIds) {
        {
            std::lock_guard lock(fetchMutex_);
            fetchFormat_ = formatId;
            fetchType_ = mimeType;
        }
        Wait wait;
        if (deadline.hasExpired() || !channel_.request(formatId))
            return {};
        wait_ = &wait;
        QTimer::singleShot(std::chrono::milliseconds(deadline.remainingTime()), &wait.loop, &QEventLoop::quit);
        wait.loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (!alive)
            return {};
        wait_ = nullptr;
        if (!wait.answered || wait.value.isValid())
            return wait.value;
    }
    return {};
}

} // namespace jem::rdp
