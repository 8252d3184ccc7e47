#include "RdpSession.h"

#include "ChannelSettings.h"

#include <QLoggingCategory>
#include <QMetaObject>

#include <freerdp/channels/channels.h>
#include <freerdp/input.h>

#include <chrono>
#include <sys/socket.h>

Q_LOGGING_CATEGORY(lcRdp, "jem.rdp", QtWarningMsg)

namespace jem::rdp {

namespace {

bool setString(rdpSettings* s, size_t id, const QString& value) {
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

// FreeRDP's handshake reads block without looking at the abort flag, so a silent server
// would hold the worker forever: shutting the socket down makes the read fail at once.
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
    if (instance_ && !handshakeOver_) {
        freerdp_abort_connect(instance_);
        interruptTransport(instance_);
    }
    connectDone_.notify_all();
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
    instance->PostConnect = &onPostConnect;
    instance->PostDisconnect = &onPostDisconnect;
    instance->Authenticate = &onAuthenticate;
    instance->VerifyCertificateEx = &onVerifyCertificate;
    instance->VerifyChangedCertificateEx = &onVerifyChangedCertificate;
    if (!freerdp_context_new(instance)) {
        freerdp_free(instance);
        post([this] { events_->sessionFatalError(2); });
        return;
    }
    reinterpret_cast<Context*>(instance->context)->session = this;
    if (!ApplySettings(instance->settings, settings_)) {
        freerdp_context_free(instance);
        freerdp_free(instance);
        post([this] { events_->sessionFatalError(3); });
        return;
    }
    {
        std::lock_guard lock(connectMutex_);
        instance_ = instance;
    }

    std::thread watchdog([this] {
        std::unique_lock lock(connectMutex_);
        if (!connectDone_.wait_for(lock, std::chrono::milliseconds(settings_.connectTimeoutMs),
                                   [this] { return handshakeOver_ || stop_.load(); })) {
            timedOut_ = true;
            freerdp_abort_connect(instance_);
            interruptTransport(instance_);
        }
    });
    const bool connected = !stop_ && freerdp_connect(instance);
    {
        std::lock_guard lock(connectMutex_);
        handshakeOver_ = true;
        connectDone_.notify_all();
    }
    watchdog.join();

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
        freerdp_settings_set_bool(s, FreeRDP_SoftwareGdi, TRUE) &&
        freerdp_settings_set_bool(s, FreeRDP_AutoReconnectionEnabled, c.enableAutoReconnect) &&
        freerdp_settings_set_uint32(s, FreeRDP_AutoReconnectMaxRetries,
                                    static_cast<UINT32>(c.autoReconnectMaxRetries)) &&
        ApplyChannelSettings(s, c) &&
        freerdp_settings_set_bool(s, FreeRDP_IgnoreCertificate, FALSE) &&
        freerdp_settings_set_bool(s, FreeRDP_AutoAcceptCertificate, FALSE);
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
    RdpSession* self = of(instance);
    rdpSettings* s = instance->settings;
    rdpContext* context = instance->context;
    const RdpSettings& values = self->settings_;
    if (!LoadFreeRdpChannels(context->channels, s, values,
                             values.redirectDrives ? DrivesToShare() : std::vector<DriveShare>{}))
        return FALSE;
    if (!self->channels_->load(context->channels, s))
        return FALSE;
    self->addins_->load(context->channels, s);
    std::lock_guard lock(self->gate_.mutex);
    self->gate_.open = true;
    return TRUE;
}

BOOL RdpSession::keepReconnecting(freerdp* instance) {
    return !of(instance)->stop_;
}

void RdpSession::loop() {
    rdpContext* context = instance_->context;
    // Channel data that came with the end of the handshake is already buffered.
    bool alive = freerdp_check_event_handles(context);
    while (alive && !stop_) {
        HANDLE handles[64];
        DWORD count = freerdp_get_event_handles(context, handles, 62);
        if (count == 0)
            break;
        handles[count++] = stopEvent_;
        handles[count++] = inputEvent_;
        if (WaitForMultipleObjects(count, handles, FALSE, INFINITE) == WAIT_FAILED)
            break;
        if (stop_)
            break;
        drainInput();
        alive = freerdp_check_event_handles(context) && !freerdp_shall_disconnect(instance_);
        if (!alive && !stop_ && settings_.enableAutoReconnect) {
            // Only network losses are retried; a server that ended the session said so.
            if (client_auto_reconnect_ex(instance_, &keepReconnecting)) {
                post([this] { events_->sessionConnected(); });
                alive = freerdp_check_event_handles(context);
            }
        }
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
    rdpInput* input = instance_->input;
    for (const InputEvent& e : pending) {
        if (e.mouse)
            freerdp_input_send_mouse_event(input, e.flags, e.x, e.y);
        else
            freerdp_input_send_keyboard_event_ex(input, e.down, e.scancode);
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
