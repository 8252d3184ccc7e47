#pragma once

#include "EventLog.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct s_cliprdr_server_context CliprdrServerContext;

namespace jem::termsrv {

// What the server's clipboard holds at the start of a session (all empty: nothing).
struct ClipboardContent {
    QString text;
    QString html;
    QImage image;
    bool announceAlways = false; // after every format list of the client, not only the first
    // Formats listed beside the content but failed when asked for, as some servers do.
    std::vector<uint32_t> unserved;
    // A hostile or busy server: a new format list before each answer to the client, as when a
    // program copies while the client waits for data; every `poll` period the client's text asked
    // for, whether or not the client announced any; every `push` period its clipboard announced.
    bool announceInRequest = false;
    std::chrono::milliseconds poll{0};
    std::chrono::milliseconds push{0};
    bool empty() const { return text.isEmpty() && html.isEmpty() && image.isNull(); }
};

// The server side of the clipboard channel, as a desktop server behaves: after the client's
// first format list it announces its own clipboard (when it has content) and hands out each
// format when asked; whenever the client announces a clipboard it fetches every format it
// knows (text, HTML, both bitmaps) one after the other and records what arrived. Written
// apart from the client's conversions (Qt's BMP codec, its own HTML header), so the two
// check each other.
class ServerClipboard {
public:
    ServerClipboard(void* vcm, ClipboardContent content, EventLog& log, int connection);
    ~ServerClipboard(); // stops the channel's thread
    ServerClipboard(const ServerClipboard&) = delete;
    ServerClipboard& operator=(const ServerClipboard&) = delete;
    bool start();

private:
    static ServerClipboard* of(CliprdrServerContext* context);
    void fetchNext();
    void request(uint32_t formatId);
    void announce(const char* why);
    void pollAndPush();
    QByteArray dataFor(uint32_t formatId) const;
    void recordArrival(uint32_t formatId, const QByteArray& data);

    CliprdrServerContext* context_ = nullptr;
    ClipboardContent content_;
    EventLog& log_;
    int connection_;
    bool started_ = false;
    // The channel's thread and the poller share these.
    std::mutex mutex_;
    bool announced_ = false;
    std::deque<uint32_t> toFetch_;
    uint32_t fetching_ = 0;
    uint32_t clientHtmlId_ = 0;
    std::thread poller_;
    std::condition_variable stopPolling_;
    bool stopping_ = false;

    friend struct ServerClipboardCallbacks;
};

} // namespace jem::termsrv
