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
#include <condition_variable>
#include <memory>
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
    void requestStop(); // returns at once; the disconnected event follows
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
    void drainInput();
    void post(std::function<void()> fn);
    DWORD askCertificate(CertificateQuestion question);

    static RdpSession* of(freerdp* instance);
    static BOOL onPreConnect(freerdp* instance);
    static BOOL onPostConnect(freerdp* instance);
    static void onPostDisconnect(freerdp* instance);
    static BOOL onAuthenticate(freerdp* instance, char** user, char** password, char** domain);
    static BOOL onEndPaint(rdpContext* context);
    static BOOL onDesktopResize(rdpContext* context);
    static DWORD onVerifyCertificate(freerdp* instance, const char* host, UINT16 port, const char* commonName,
                                     const char* subject, const char* issuer, const char* fingerprint,
                                     DWORD flags);
    static DWORD onVerifyChangedCertificate(freerdp* instance, const char* host, UINT16 port,
                                            const char* commonName, const char* subject, const char* issuer,
                                            const char* fingerprint, const char* oldSubject,
                                            const char* oldIssuer, const char* oldFingerprint, DWORD flags);
    static BOOL keepReconnecting(freerdp* instance);
    static void onChannelConnected(void* context, ChannelConnectedEventArgs* e);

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
    HANDLE stopEvent_ = nullptr;
    HANDLE inputEvent_ = nullptr;
    std::mutex inputMutex_;
    std::vector<InputEvent> input_;
    std::mutex connectMutex_;
    std::condition_variable connectDone_;
    bool handshakeOver_ = false;
};

} // namespace jem::rdp
