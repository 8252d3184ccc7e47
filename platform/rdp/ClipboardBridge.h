#pragma once

#include "ClipboardChannel.h"
#include "ClipboardConversions.h"

#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QVariant>
#include <memory>
#include <mutex>

class QClipboard;
class QEventLoop;

namespace jem::rdp {

class RemoteClipboardData;
class SessionFocus;

// Clipboard redirection between the desktop's clipboard (QClipboard's CLIPBOARD selection)
// and the server's, with delayed rendering both ways: each side announces its formats and data
// crosses only when a program pastes. The user decides when the clipboard crosses: the desktop's
// clipboard is announced to the server when a session window gains the keyboard focus (and when
// it changes while one has it), and the server's requests are answered only while one has it;
// the server's format list becomes the desktop's clipboard only when it arrives while a session
// window has the focus, as when the user copies in a remote application.
// Lives on the GUI thread: the channel's reports from FreeRDP's worker are queued to it,
// conversions of large data run on a thread pool of its own, and a paste waits for the server in
// a local event loop.
class ClipboardBridge : public QObject, public ClipboardListener {
    Q_OBJECT
public:
    // With the desktop's keyboard focus (WindowSessionFocus).
    explicit ClipboardBridge(ChannelGate& gate, QObject* parent = nullptr);
    ClipboardBridge(ChannelGate& gate, SessionFocus& focus, QObject* parent = nullptr);
    ~ClipboardBridge() override; // waits for running conversions
    ClipboardChannel& channel() { return channel_; }

    // ClipboardListener, on FreeRDP's worker.
    void clipboardReady() override;
    void serverFormats(std::vector<ClipboardFormat> formats) override;
    void serverRequests(uint32_t formatId) override;
    void serverData(bool ok, QByteArray data) override;

    // On the GUI thread, for the server's clipboard on the desktop: asks the server for the
    // first of the formats, and for the next one when the server fails it or its data cannot
    // be read, and waits for the answers; invalid when none serves, the wait runs out or the
    // session ends.
    QVariant fetch(const std::vector<uint32_t>& formatIds, const QString& mimeType);

private:
    struct Wait;
    void connectSignals();
    void offerLocal();
    void takeServerFormats(const std::vector<ClipboardFormat>& formats);
    void answer(uint32_t formatId);
    // The server's data on the desktop now, if it is.
    RemoteClipboardData* serverDataOnDesktop() const;
    void placeServerData(std::unique_ptr<RemoteClipboardData> data);

    std::unique_ptr<SessionFocus> ownFocus_;
    SessionFocus* focus_;
    QClipboard* clipboard_;
    ClipboardChannel channel_;
    QThreadPool pool_;
    bool ready_ = false;
    Wait* wait_ = nullptr;
    QPointer<RemoteClipboardData> latest_; // the server's last clipboard taken, on the desktop or next
    // The request in flight, read by the worker to convert the answer there.
    std::mutex fetchMutex_;
    uint32_t fetchFormat_ = 0;
    QString fetchType_;
};

} // namespace jem::rdp
