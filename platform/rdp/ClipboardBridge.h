#pragma once

#include "ClipboardChannel.h"
#include "ClipboardConversions.h"

#include <QObject>
#include <QThreadPool>
#include <QVariant>
#include <mutex>

class QClipboard;
class QEventLoop;

namespace jem::rdp {

// Clipboard redirection between the desktop's clipboard (QClipboard's CLIPBOARD selection)
// and the server's, with delayed rendering both ways: each side announces its formats when
// its clipboard changes and data crosses only when a program pastes. Lives on the GUI thread:
// the channel's reports from FreeRDP's worker are queued to it, conversions of large data run
// on a thread pool of its own, and a paste waits for the server in a local event loop.
class ClipboardBridge : public QObject, public ClipboardListener {
    Q_OBJECT
public:
    explicit ClipboardBridge(ChannelGate& gate, QObject* parent = nullptr);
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
    void announceLocal();
    void takeServerFormats(const std::vector<ClipboardFormat>& formats);
    void answer(uint32_t formatId);
    bool holdsServerData() const;

    QClipboard* clipboard_;
    ClipboardChannel channel_;
    QThreadPool pool_;
    bool ready_ = false;
    Wait* wait_ = nullptr;
    // The request in flight, read by the worker to convert the answer there.
    std::mutex fetchMutex_;
    uint32_t fetchFormat_ = 0;
    QString fetchType_;
};

} // namespace jem::rdp
