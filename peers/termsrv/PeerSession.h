#pragma once

#include "EventLog.h"
#include "Scenario.h"
#include "ServerClipboard.h"
#include "SeamlessScene.h"
#include "SessionEnd.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

typedef struct rdp_freerdp_peer freerdp_peer;

namespace jem::termsrv {

struct ServerConfig {
    std::string certificateFile;
    std::string keyFile;
    Script shell;                          // "CSML"
    Script services;                       // "QELSDKV"
    Script seamless;                       // the seamless partner on "CSML"; none when empty
    std::string picturePath;               // each desktop picture sent is saved here (PNG)
    std::chrono::milliseconds shellLag{0}; // see ChannelLink
    // What becomes of every connection after the first (a client reconnecting): served like
    // the first, refused (closed at once), or held open and never answered.
    enum class Later { Serve, Refuse, Silent } later = Later::Serve;
    // Secrets a test expects ("password", and "P", "T", "Y" of the start command): the log
    // says whether what arrived matches, never the secret itself.
    std::map<std::string, std::string> expectedSecrets;
    ClipboardContent clipboard; // what the server's clipboard holds when a session starts
};

// One client connection, run on a thread of its own from accept to close: reads the logon
// and the start command, draws the desktop, plays the channel scripts and ends the session
// as they ask.
class PeerSession : public SessionEnder {
public:
    PeerSession(freerdp_peer* peer, const ServerConfig& config, EventLog& log, int connection,
                const std::atomic<bool>& serverStop);
    ~PeerSession() override;
    void run();
    void endSession(EndKind kind, uint32_t errorInfo) override;
    void applicationStarted(const std::string& appId) override;
    void repaintDesktop() override;

    // From FreeRDP's peer callbacks, on this session's thread.
    bool recordLogon();
    bool activate();
    void pointerButton(uint16_t flags, uint16_t x, uint16_t y);
    void pointerWheel(uint16_t flags, uint16_t x, uint16_t y);
    void keyEvent(uint16_t flags, uint16_t code);

private:
    bool carryOutEnd();
    void sendDesktop();

    freerdp_peer* peer_;
    const ServerConfig& config_;
    EventLog& log_;
    int connection_;
    const std::atomic<bool>& serverStop_;
    std::atomic<bool> stop_{false};
    bool activated_ = false;
    std::string title_;
    SeamlessScene scene_;
    int framesSent_ = 0;

    std::mutex endMutex_;
    bool endRequested_ = false;
    EndKind endKind_ = EndKind::Close;
    uint32_t endErrorInfo_ = 0;
    void* endEvent_ = nullptr;

    // Applications the shell started after the first, painted on the peer's thread.
    std::mutex startedMutex_;
    std::vector<std::string> started_;
    void* repaintEvent_ = nullptr;

    struct Workers;
    Workers* workers_ = nullptr;
};

} // namespace jem::termsrv
