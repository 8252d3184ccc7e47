#include "ClipboardBridge.h"

#include "RemoteClipboardData.h"
#include "SessionFocus.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLoggingCategory>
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
    : QObject(parent), ownFocus_(std::make_unique<WindowSessionFocus>()), focus_(ownFocus_.get()),
      clipboard_(QGuiApplication::clipboard()), channel_(gate, *this) {
    connectSignals();
}

ClipboardBridge::ClipboardBridge(ChannelGate& gate, SessionFocus& focus, QObject* parent)
    : QObject(parent), focus_(&focus), clipboard_(QGuiApplication::clipboard()), channel_(gate, *this) {
    connectSignals();
}

void ClipboardBridge::connectSignals() {
    pool_.setMaxThreadCount(1); // answers leave in the order of the requests
    connect(clipboard_, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && focus_->inSession())
            offerLocal();
    });
    // The user has come to the session: the desktop's clipboard goes with them.
    connect(focus_, &SessionFocus::changed, this, [this](bool inSession) {
        if (inSession)
            offerLocal();
    });
}

ClipboardBridge::~ClipboardBridge() {
    pool_.waitForDone();
    if (wait_)
        wait_->loop.quit();
    // The server's data can no longer be fetched.
    placeServerData(nullptr);
}

RemoteClipboardData* ClipboardBridge::serverDataOnDesktop() const {
    // Only ever one of ours, made without const.
    return const_cast<RemoteClipboardData*>(
        qobject_cast<const RemoteClipboardData*>(clipboard_->mimeData(QClipboard::Clipboard)));
}

void ClipboardBridge::placeServerData(std::unique_ptr<RemoteClipboardData> data) {
    latest_ = data.get();
    if (RemoteClipboardData* shown = serverDataOnDesktop())
        shown->replaceWith(std::move(data)); // waits for a paste that is still reading it
    else if (data)
        clipboard_->setMimeData(data.release(), QClipboard::Clipboard);
}

void ClipboardBridge::clipboardReady() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            ready_ = true;
            if (serverDataOnDesktop())
                return; // our own copy of the server's clipboard goes back to nobody
            if (focus_->inSession())
                offerLocal();
            else if (!channel_.announce({})) // the list the protocol expects first, naming nothing
                qCDebug(lcClipboard) << "format list not sent";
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

void ClipboardBridge::offerLocal() {
    if (!ready_ || serverDataOnDesktop())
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
    if (!focus_->inSession()) {
        // Not a copy the user made in the session: the desktop's clipboard stays as it is, and
        // an earlier copy from the server is no longer fetched, as the server's data has changed.
        qCInfo(lcClipboard) << "server clipboard not taken: no session window has the keyboard focus";
        if (latest_)
            latest_->retire();
        if (RemoteClipboardData* shown = serverDataOnDesktop())
            shown->retire();
        return;
    }
    std::vector<OfferedType> offered = OfferedTypes(formats);
    if (offered.empty()) {
        placeServerData(nullptr);
        return;
    }
    placeServerData(std::make_unique<RemoteClipboardData>(this, std::move(offered)));
}

void ClipboardBridge::answer(uint32_t formatId) {
    const QMimeData* data = clipboard_->mimeData(QClipboard::Clipboard);
    if (!focus_->inSession()) {
        qCInfo(lcClipboard) << "server request for format" << formatId
                            << "refused: no session window has the keyboard focus";
        channel_.respond(false, {});
        return;
    }
    if (!data || serverDataOnDesktop()) {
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
