#include "RdpSession.h"

#include "ChannelSettings.h"
#include "SoundOutput.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMetaObject>

#include <freerdp/input.h>

#include <algorithm>
#include <chrono>
#include <sys/socket.h>

Q_LOGGING_CATEGORY(lcRdp, "jem.rdp", QtWarningMsg)

namespace jem::rdp {

namespace {

// A deadline that does not come: the watchdog only answers a stop.
constexpr std::chrono::hours kNoLimit(24);

bool setString(rdpSettings* s, FreeRDP_Settings_Keys_String id, const QString& value) {
    return freerdp_settings_set_string(s, id, value.toUtf8().constData());
}

void initialiseFreeRdpOnce() {
    // Without the hint FreeRDP benchmarks its pixel routines on the first connect (~0.3 s).
    static std::once_flag once;
    std::call_once(once, [] {
        primitives_set_hints(PRIMITIVES_ONLY_CPU);
        RegisterFreeRdpChannels();
    });
}

// FreeRDP 3 looks at its abort flag while it reads, but up to the 3.2x releases not while the
// TLS handshake waits for the server: shutting the socket down ends that wait too, and it ends
// a reconnection attempt without cancelling the reconnection.
void interruptTransport(freerdp* instance) {
    HANDLE handles[64];
    const DWORD count = freerdp_get_event_handles(instance->context, handles, 64);
    for (DWORD i = 0; i < count; ++i) {
        const int fd = GetEventFileDescriptor(handles[i]);
        if (fd >= 0)
            shutdown(fd, SHUT_RDWR); // fails harmlessly on the handles that are no sockets
    }
}

} // namespace

RdpSession::RdpSession(RdpSettings settings, QObject* receiver, SessionEvents* events,
                       std::shared_ptr<FrameBuffer> frame)
    : settings_(std::move(settings)), receiver_(receiver), events_(events), frame_(std::move(frame)) {
    channels_ = std::make_unique<InProcessChannels>(settings_.channels, gate_,
                                                    [this](const QString& channel, QByteArray message) {
                                                        post([this, channel, message = std::move(message)] {
                                                            events_->sessionChannelData(channel, message);
                                                        });
                                                    });
    addins_ = std::make_unique<AddinHost>(settings_.pluginPaths, gate_,
                                          [this](std::function<void()> fn) { post(std::move(fn)); });
    // The clipboard needs the desktop's, which only a GUI application has.
    settings_.redirectClipboard =
        settings_.redirectClipboard && qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (settings_.redirectClipboard)
        clipboard_ = std::make_unique<ClipboardBridge>(gate_);
    if (settings_.audioRedirectionMode == 0 && settings_.soundSubsystem.isEmpty())
        settings_.soundSubsystem = ChooseSoundSubsystem(DetectSoundFacts());
    stopEvent_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    inputEvent_ = CreateEventA(nullptr, TRUE, FALSE, nullptr); // WinPR has manual-reset events only
}

RdpSession::~RdpSession() {
    requestStop();
    if (worker_.joinable())
        worker_.join();
    CloseHandle(stopEvent_);
    CloseHandle(inputEvent_);
}

void RdpSession::start() {
    initialiseFreeRdpOnce();
    worker_ = std::thread([this] { run(); });
}

void RdpSession::requestStop() {
    stop_ = true;
    SetEvent(stopEvent_);
    std::lock_guard lock(connectMutex_);
    connectDone_.notify_all(); // the watchdog of a running handshake aborts it
}

void RdpSession::post(std::function<void()> fn) {
    // The receiver outlives this session (it joins the worker); calls still queued when it
    // goes away are dropped by Qt.
    QMetaObject::invokeMethod(receiver_, std::move(fn), Qt::QueuedConnection);
}

RdpSession* RdpSession::of(freerdp* instance) {
    return reinterpret_cast<Context*>(instance->context)->session;
}

void RdpSession::run() {
    freerdp* instance = freerdp_new();
    if (!instance) {
        post([this] { events_->sessionFatalError(1); });
        return;
    }
    instance->ContextSize = sizeof(Context);
    instance->PreConnect = &onPreConnect;
    instance->LoadChannels = &onLoadChannels;
    instance->PostConnect = &onPostConnect;
    instance->PostDisconnect = &onPostDisconnect;
    // No Authenticate: without a password FreeRDP connects anyway and the server's own logon
    // asks for it.
    instance->VerifyCertificateEx = &onVerifyCertificate;
    instance->VerifyChangedCertificateEx = &onVerifyChangedCertificate;
    instance->RetryDialog = &onRetry;
    if (!freerdp_context_new(instance)) {
        freerdp_free(instance);
        post([this] { events_->sessionFatalError(2); });
        return;
    }
    reinterpret_cast<Context*>(instance->context)->session = this;
    if (!ApplySettings(instance->context->settings, settings_)) {
        freerdp_context_free(instance);
        freerdp_free(instance);
        post([this] { events_->sessionFatalError(3); });
        return;
    }
    {
        std::lock_guard lock(connectMutex_);
        instance_ = instance;
    }

    const bool connected =
        !stop_ && guardedHandshake([instance] { return freerdp_connect(instance) == TRUE; },
                                   std::chrono::milliseconds(settings_.connectTimeoutMs), OnExpiry::Abort);

    DisconnectCause cause;
    cause.wasConnected = connected;
    if (connected) {
        post([this] { events_->sessionConnected(); });
        loop();
    }
    // The error info is reset by freerdp_disconnect: read it first.
    cause.lastError = freerdp_get_last_error(instance->context);
    cause.errorInfo = freerdp_error_info(instance);
    cause.localRequest = stop_ && !timedOut_;
    cause.timedOut = timedOut_ && !connected;
    cause.reconnectGaveUp = reconnectGaveUp_ && !stop_;
    {
        std::lock_guard lock(gate_.mutex);
        gate_.open = false;
    }
    freerdp_disconnect(instance);
    {
        std::lock_guard lock(connectMutex_);
        instance_ = nullptr;
    }
    freerdp_context_free(instance);
    freerdp_free(instance);
    const DisconnectOutcome outcome = MapDisconnect(cause);
    qCDebug(lcRdp) << "disconnected: last error" << Qt::hex << cause.lastError << "error info"
                   << cause.errorInfo << "reason" << outcome.reason;
    post([this, outcome] { events_->sessionDisconnected(outcome); });
}

bool RdpSession::ApplySettings(rdpSettings* s, const RdpSettings& c) {
    bool ok =
        setString(s, FreeRDP_ServerHostname, c.server) &&
        freerdp_settings_set_uint32(s, FreeRDP_ServerPort, static_cast<UINT32>(c.port)) &&
        setString(s, FreeRDP_Username, c.userName) && setString(s, FreeRDP_Domain, c.domain) &&
        freerdp_settings_set_uint32(s, FreeRDP_ColorDepth, static_cast<UINT32>(c.colorDepth)) &&
        freerdp_settings_set_bool(s, FreeRDP_MaximizeShell, c.maximizeShell) &&
        freerdp_settings_set_uint32(s, FreeRDP_DesktopWidth, static_cast<UINT32>(c.desktopSize.width())) &&
        freerdp_settings_set_uint32(s, FreeRDP_DesktopHeight, static_cast<UINT32>(c.desktopSize.height())) &&
        freerdp_settings_set_uint32(s, FreeRDP_DesktopScaleFactor, c.desktopScaleFactor) &&
        freerdp_settings_set_uint32(s, FreeRDP_DeviceScaleFactor, c.deviceScaleFactor) &&
        freerdp_settings_set_uint32(s, FreeRDP_DesktopPhysicalWidth,
                                    static_cast<UINT32>(c.physicalSizeMm.width())) &&
        freerdp_settings_set_uint32(s, FreeRDP_DesktopPhysicalHeight,
                                    static_cast<UINT32>(c.physicalSizeMm.height())) &&
        freerdp_settings_set_uint16(s, FreeRDP_DesktopOrientation, c.orientation) &&
        freerdp_settings_set_uint32(s, FreeRDP_KeyboardLayout, c.keyboardLayout) &&
        freerdp_settings_set_uint32(s, FreeRDP_KeyboardType, c.keyboardType) &&
        freerdp_settings_set_uint32(s, FreeRDP_KeyboardSubType, c.keyboardSubType) &&
        freerdp_settings_set_uint32(s, FreeRDP_KeyboardFunctionKey, c.keyboardFunctionKeys) &&
        freerdp_settings_set_bool(s, FreeRDP_SoftwareGdi, TRUE) &&
        // The server's error info says why a session ended (FreeRDP 3 offers it only when asked).
        freerdp_settings_set_bool(s, FreeRDP_SupportErrorInfoPdu, TRUE) &&
        freerdp_settings_set_bool(s, FreeRDP_AutoReconnectionEnabled, c.enableAutoReconnect) &&
        freerdp_settings_set_uint32(s, FreeRDP_AutoReconnectMaxRetries,
                                    static_cast<UINT32>(c.autoReconnectMaxRetries)) &&
        ApplyChannelSettings(s, c) && freerdp_settings_set_bool(s, FreeRDP_IgnoreCertificate, FALSE) &&
        freerdp_settings_set_bool(s, FreeRDP_AutoAcceptCertificate, FALSE) &&
        freerdp_settings_set_bool(s, FreeRDP_AutoDenyCertificate, FALSE) &&
        // The certificate questions carry fingerprints, not the whole certificate.
        freerdp_settings_set_bool(s, FreeRDP_CertificateCallbackPreferPEM, FALSE);
    if (!c.password.isEmpty())
        ok = ok && setString(s, FreeRDP_Password, c.password) &&
             freerdp_settings_set_bool(s, FreeRDP_AutoLogonEnabled, TRUE);
    if (!c.startProgram.isEmpty())
        ok = ok && setString(s, FreeRDP_AlternateShell, c.startProgram);
    if (c.performanceFlagsSet) {
        ok = ok && freerdp_settings_set_uint32(s, FreeRDP_PerformanceFlags, c.performanceFlags);
        freerdp_performance_flags_split(s);
    }
    if (!c.acceptedFingerprint.isEmpty())
        ok = ok && setString(s, FreeRDP_CertificateAcceptedFingerprints, c.acceptedFingerprint);
    if (!c.configPath.isEmpty())
        ok = ok && setString(s, FreeRDP_ConfigPath, c.configPath);
    return ok;
}

BOOL RdpSession::onPreConnect(freerdp* instance) {
    // FreeRDP hands out a channel's interface once it connected the channel.
    RdpSession* self = of(instance);
    if (self->clipboard_ &&
        PubSub_SubscribeChannelConnected(instance->context->pubSub, &onChannelConnected) < 0)
        return FALSE;
    return TRUE;
}

BOOL RdpSession::onLoadChannels(freerdp* instance) {
    // FreeRDP 3 makes the channel manager anew after PreConnect and loads the channels here.
    RdpSession* self = of(instance);
    rdpContext* context = instance->context;
    rdpSettings* s = context->settings;
    const RdpSettings& values = self->settings_;
    // Only the shares the user allows (computed at Connect), none without drive redirection.
    std::vector<DriveShare> drives;
    if (values.redirectDrives)
        for (const auto& [shareName, sharePath] : values.driveShares)
            drives.push_back({shareName, sharePath});
    if (!LoadFreeRdpChannels(context->channels, s, values, drives))
        return FALSE;
    if (!self->channels_->load(context->channels, s))
        return FALSE;
    self->addins_->load(context->channels, s);
    std::lock_guard lock(self->gate_.mutex);
    self->gate_.open = true;
    return TRUE;
}

bool RdpSession::guardedHandshake(const std::function<bool()>& handshake, std::chrono::milliseconds limit,
                                  OnExpiry onExpiry) {
    {
        std::lock_guard lock(connectMutex_);
        handshakeOver_ = false;
        deadline_ = std::chrono::steady_clock::now() + limit;
    }
    timedOut_ = false;
    std::thread watchdog([this, onExpiry] { watchHandshake(onExpiry); });
    const bool ok = handshake();
    {
        std::lock_guard lock(connectMutex_);
        handshakeOver_ = true;
        connectDone_.notify_all();
    }
    watchdog.join();
    return ok && !stop_;
}

void RdpSession::armDeadline(std::chrono::steady_clock::time_point deadline) {
    std::lock_guard lock(connectMutex_);
    deadline_ = deadline;
}

void RdpSession::watchHandshake(OnExpiry onExpiry) {
    std::unique_lock lock(connectMutex_);
    while (!handshakeOver_) {
        const bool expired = !questionOpen_ && std::chrono::steady_clock::now() >= deadline_;
        if (stop_ || (expired && onExpiry == OnExpiry::Abort)) {
            timedOut_ = timedOut_ || !stop_;
            // Repeated while the handshake runs: a reconnection attempt clears the abort flag
            // as it begins, and makes a new socket.
            freerdp_abort_connect_context(instance_->context);
            interruptTransport(instance_);
        } else if (expired) {
            interruptTransport(instance_);
        }
        connectDone_.wait_for(lock, std::chrono::milliseconds(100));
    }
}

bool RdpSession::mayReconnect() const {
    // FreeRDP's loop itself retries only a lost network: a server that ended the session said why.
    return !stop_ && settings_.enableAutoReconnect && reconnectAllowed_;
}

bool RdpSession::reconnect() {
    {
        std::lock_guard lock(gate_.mutex);
        gate_.open = false; // nothing is written while the session is down
    }
    attempt_ = 0;
    attemptEndedAt_.reset();
    giveUpAt_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(settings_.autoReconnectWindowMs);
    // Each attempt arms its own limit (beforeAttempt); until then nothing expires.
    const bool back =
        guardedHandshake([this] { return client_auto_reconnect_ex(instance_, &onReconnectPause) == TRUE; },
                         kNoLimit, OnExpiry::Interrupt);
    if (back) {
        std::lock_guard lock(gate_.mutex);
        gate_.open = true;
        return true;
    }
    // No attempt at all: FreeRDP saw that the server ended the session, and that is reported.
    reconnectGaveUp_ = attempt_ > 0;
    return false;
}

SSIZE_T RdpSession::onRetry(freerdp* instance, const char*, size_t, void*) {
    // Counted here: FreeRDP's own count starts at 1 up to 3.18 and at 0 after it.
    return of(instance)->beforeAttempt();
}

BOOL RdpSession::onReconnectPause(freerdp* instance) {
    RdpSession* self = of(instance);
    if (!self->attemptEndedAt_) {
        self->attemptEndedAt_ = std::chrono::steady_clock::now();
        self->armDeadline(std::chrono::steady_clock::now() + kNoLimit);
    }
    return self->stop_ ? FALSE : TRUE;
}

SSIZE_T RdpSession::beforeAttempt() {
    using namespace std::chrono;
    const int attempts = std::max(1, settings_.autoReconnectMaxRetries);
    armDeadline(steady_clock::now() + kNoLimit);
    ++attempt_;
    if (attempt_ > 1) {
        // The pause runs from the end of the last attempt, and never past the window.
        const auto endedAt = attemptEndedAt_.value_or(steady_clock::now());
        const auto until = std::min(endedAt + milliseconds(settings_.autoReconnectPauseMs), giveUpAt_);
        const auto pause = duration_cast<milliseconds>(until - steady_clock::now());
        if (pause > milliseconds(0))
            WaitForSingleObject(stopEvent_, static_cast<DWORD>(pause.count()));
    }
    attemptEndedAt_.reset();
    const auto left = duration_cast<milliseconds>(giveUpAt_ - steady_clock::now());
    if (stop_ || attempt_ > attempts || left <= milliseconds(0)) {
        // Up to FreeRDP 3.17 the answer is ignored: a cancelled connection stops the loop.
        freerdp_set_last_error(instance_->context, FREERDP_ERROR_CONNECT_CANCELLED);
        return kRetryNoMore;
    }
    const int attempt = attempt_;
    post([this, attempt, attempts] { events_->sessionReconnecting(attempt, attempts); });
    qCDebug(lcRdp) << "reconnection attempt" << attempt << "of" << attempts;
    const milliseconds limit = std::min(left, milliseconds(settings_.autoReconnectWindowMs) / attempts);
    // FreeRDP bounds the socket's connect itself; the watchdog bounds the rest.
    freerdp_settings_set_uint32(instance_->context->settings, FreeRDP_TcpConnectTimeout,
                                static_cast<UINT32>(limit.count()));
    armDeadline(steady_clock::now() + limit);
    return 0;
}

void RdpSession::loop() {
    rdpContext* context = instance_->context;
    // Channel data that came with the end of the handshake is already buffered.
    bool alive = freerdp_check_event_handles(context);
    for (;;) {
        while (alive && !stop_) {
            HANDLE handles[64];
            DWORD count = freerdp_get_event_handles(context, handles, 62);
            if (count == 0) {
                alive = false;
                break;
            }
            handles[count++] = stopEvent_;
            handles[count++] = inputEvent_;
            if (WaitForMultipleObjects(count, handles, FALSE, INFINITE) == WAIT_FAILED) {
                alive = false;
                break;
            }
            if (stop_)
                break;
            drainInput();
            alive = freerdp_check_event_handles(context) && !freerdp_shall_disconnect_context(context);
        }
        if (alive || !mayReconnect() || !reconnect())
            break;
        post([this] { events_->sessionConnected(); });
        alive = freerdp_check_event_handles(context);
    }
    // Channel data written just before a local stop (the log-off record sent as the client
    // closes) is still queued: it goes out before the connection is closed.
    if (stop_ && alive)
        freerdp_channels_check_fds(context->channels, instance_);
}

void RdpSession::drainInput() {
    std::vector<InputEvent> pending;
    {
        std::lock_guard lock(inputMutex_);
        pending.swap(input_);
        ResetEvent(inputEvent_);
    }
    rdpInput* input = instance_->context->input;
    for (const InputEvent& e : pending) {
        if (e.mouse)
            freerdp_input_send_mouse_event(input, e.flags, e.x, e.y);
        else
            freerdp_input_send_keyboard_event_ex(input, e.down, FALSE, e.scancode);
    }
}

void RdpSession::sendMouse(uint16_t flags, uint16_t x, uint16_t y) {
    {
        std::lock_guard lock(inputMutex_);
        input_.push_back({true, flags, x, y, false, 0});
    }
    SetEvent(inputEvent_);
}

void RdpSession::sendKey(bool down, uint32_t rdpScancode) {
    {
        std::lock_guard lock(inputMutex_);
        input_.push_back({false, 0, 0, 0, down, rdpScancode});
    }
    SetEvent(inputEvent_);
}

bool RdpSession::send(const QString& channel, const QByteArray& message) {
    return channels_->write(channel, message);
}

} // namespace jem::rdp
