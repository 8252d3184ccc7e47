#pragma once

#include "AddinHost.h"
#include "ClipboardBridge.h"
#include "FrameBuffer.h"
#include "FreeRdpCompat.h"
#include "InProcessChannels.h"
#include "RdpSettings.h"
#include "SessionEvents.h"

#include <QObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace jem::rdp {

// One RDP connection run by FreeRDP on a thread of its own. Owns the FreeRDP instance and
// touches no widget: results go to `events` as calls queued to `receiver`'s (GUI) thread.
class RdpSession {
public:
    RdpSession(RdpSettings settings, QObject* receiver, SessionEvents* events,
               std::shared_ptr<FrameBuffer> frame);
    ~RdpSession(); // stops and joins the worker
    RdpSession(const RdpSession&) = delete;
    RdpSession& operator=(const RdpSession&) = delete;

    void start();
    void requestStop(); // returns at once, also during a handshake; the disconnected event follows
    // The session's first logon is over: from now on a lost connection is reconnected.
    void allowReconnect() { reconnectAllowed_ = true; }
    bool send(const QString& channel, const QByteArray& message);

    // Input from the session widget, sent by the worker in order.
    void sendMouse(uint16_t flags, uint16_t x, uint16_t y);
    void sendKey(bool down, uint32_t rdpScancode);

    // Hands the control's settings to FreeRDP's (before connecting); false when FreeRDP
    // refuses a value.
    static bool ApplySettings(rdpSettings* settings, const RdpSettings& values);

private:
    struct Context {
        rdpContext base;
        RdpSession* session;
    };
    struct InputEvent {
        bool mouse;
        uint16_t flags;
        uint16_t x, y;
        bool down;
        uint32_t scancode;
    };

    void run();
    void loop();
    // Lost connection: FreeRDP's reconnection loop, bounded by the control's attempts and
    // window; true when one of the attempts got the session back.
    bool reconnect();
    bool mayReconnect() const;
    // Before each reconnection attempt (FreeRDP's RetryDialog): the pause since the last one,
    // the bounds, the `reconnecting` event and the attempt's time limit; kRetryNoMore ends it.
    SSIZE_T beforeAttempt();
    // What a handshake's watchdog does when the time runs out: the first connect is aborted,
    // a reconnection attempt has its socket shut down, so FreeRDP goes on to the next attempt.
    enum class OnExpiry { Abort, Interrupt };
    // Runs one handshake (the connect, or the reconnection loop) under a watchdog that aborts
    // it when a stop is asked and acts on expiry when `limit` has passed; the time a
    // certificate question waits for the user is not counted.
    bool guardedHandshake(const std::function<bool()>& handshake, std::chrono::milliseconds limit,
                          OnExpiry onExpiry);
    void watchHandshake(OnExpiry onExpiry);
    void armDeadline(std::chrono::steady_clock::time_point deadline);
    void drainInput();
    void post(std::function<void()> fn);
    DWORD askCertificate(CertificateQuestion question);

    static RdpSession* of(freerdp* instance);
    static BOOL onPreConnect(freerdp* instance);
    static BOOL onLoadChannels(freerdp* instance);
    static BOOL onPostConnect(freerdp* instance);
    static void onPostDisconnect(freerdp* instance);
    static BOOL onEndPaint(rdpContext* context);
    static BOOL onDesktopResize(rdpContext* context);
    static DWORD onVerifyCertificate(freerdp* instance, const char* host, UINT16 port, const char* commonName,
                                     const char* subject, const char* issuer, const char* fingerprint,
                                     DWORD flags);
    static DWORD onVerifyChangedCertificate(freerdp* instance, const char* host, UINT16 port,
                                            const char* commonName, const char* subject, const char* issuer,
                                            const char* fingerprint, const char* oldSubject,
                                            const char* oldIssuer, const char* oldFingerprint, DWORD flags);
    static void onChannelConnected(void* context, const ChannelConnectedEventArgs* e);
    static SSIZE_T onRetry(freerdp* instance, const char* what, size_t current, void* userArg);
    static BOOL onReconnectPause(freerdp* instance);

    RdpSettings settings_;
    QObject* receiver_;
    SessionEvents* events_;
    std::shared_ptr<FrameBuffer> frame_;

    freerdp* instance_ = nullptr;
    ChannelGate gate_;
    std::unique_ptr<InProcessChannels> channels_;
    std::unique_ptr<AddinHost> addins_;
    std::unique_ptr<ClipboardBridge> clipboard_; // none when clipboard redirection is off

    std::thread worker_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> timedOut_{false};
    std::atomic<bool> reconnectAllowed_{false};
    // The reconnection under way (worker only).
    bool reconnectGaveUp_ = false;
    int attempt_ = 0;
    std::chrono::steady_clock::time_point giveUpAt_;
    std::optional<std::chrono::steady_clock::time_point> attemptEndedAt_;
    HANDLE stopEvent_ = nullptr;
    HANDLE inputEvent_ = nullptr;
    std::mutex inputMutex_;
    std::vector<InputEvent> input_;
    // The running handshake and its watchdog, under connectMutex_.
    std::mutex connectMutex_;
    std::condition_variable connectDone_;
    bool handshakeOver_ = true;
    std::chrono::steady_clock::time_point deadline_;
    bool questionOpen_ = false; // a certificate question waits for the user
};

} // namespace jem::rdp
