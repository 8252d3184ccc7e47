#include "RdpSession.h"

#include "DriveShares.h"

#include <QLoggingCategory>
#include <QMetaObject>

#include <freerdp/input.h>

#include <chrono>
#include <future>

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
        // FreeRDP's own channels (rdpdr, rdpsnd, drive, printer...) are built into the client
        // library; they are found only once this provider is registered.
        freerdp_register_addin_provider(freerdp_channels_load_static_addin_entry, 0);
    });
}

} // namespace

RdpSession::RdpSession(RdpSettings settings, QObject* receiver, SessionEvents* events,
                       std::shared_ptr<FrameBuffer> frame)
    : settings_(std::move(settings)), receiver_(receiver), events_(events), frame_(std::move(frame)) {
    channels_ = std::make_unique<InProcessChannels>(
        settings_.channels, gate_, [this](const QString& channel, QByteArray message) {
            post([this, channel, message = std::move(message)] { events_->sessionChannelData(channel, message); });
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
    if (instance_ && !handshakeOver_)
        freerdp_abort_connect(instance_);
    connectDone_.notify_all();
}

void RdpSession::post(std::function<void()> fn) {
    if (QObject* receiver = receiver_.data())
        QMetaObject::invokeMethod(receiver, std::move(fn), Qt::QueuedConnection);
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
    if (!applySettings(instance->settings)) {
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
    qCDebug(lcRdp) << "disconnected: last error" << Qt::hex << cause.lastError << "error info" << cause.errorInfo
                   << "reason" << outcome.reason;
    post([this, outcome] { events_->sessionDisconnected(outcome); });
}

bool RdpSession::applySettings(rdpSettings* s) {
    const RdpSettings& c = settings_;
    bool ok = setString(s, FreeRDP_ServerHostname, c.server) &&
              freerdp_settings_set_uint32(s, FreeRDP_ServerPort, static_cast<UINT32>(c.port)) &&
              setString(s, FreeRDP_Username, c.userName) && setString(s, FreeRDP_Domain, c.domain) &&
              freerdp_settings_set_uint32(s, FreeRDP_ColorDepth, static_cast<UINT32>(c.colorDepth)) &&
              freerdp_settings_set_uint32(s, FreeRDP_DesktopWidth, static_cast<UINT32>(c.desktopSize.width())) &&
              freerdp_settings_set_uint32(s, FreeRDP_DesktopHeight, static_cast<UINT32>(c.desktopSize.height())) &&
              freerdp_settings_set_bool(s, FreeRDP_SoftwareGdi, TRUE) &&
              freerdp_settings_set_bool(s, FreeRDP_AutoReconnectionEnabled, c.enableAutoReconnect) &&
              freerdp_settings_set_uint32(s, FreeRDP_AutoReconnectMaxRetries,
                                          static_cast<UINT32>(c.autoReconnectMaxRetries)) &&
              freerdp_settings_set_bool(s, FreeRDP_RedirectDrives, c.redirectDrives) &&
              freerdp_settings_set_bool(s, FreeRDP_RedirectPrinters, c.redirectPrinters) &&
              freerdp_settings_set_bool(s, FreeRDP_RedirectSerialPorts, c.redirectPorts) &&
              freerdp_settings_set_bool(s, FreeRDP_RedirectParallelPorts, c.redirectPorts) &&
              freerdp_settings_set_bool(s, FreeRDP_RedirectSmartCards, c.redirectSmartCards) &&
              freerdp_settings_set_bool(s, FreeRDP_AudioPlayback, c.audioRedirectionMode == 0) &&
              freerdp_settings_set_bool(s, FreeRDP_RemoteConsoleAudio, c.audioRedirectionMode == 1) &&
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
    if (self->settings_.redirectDrives) {
        for (const DriveShare& share : DrivesToShare()) {
            QByteArray name = share.name.toUtf8(), path = share.path.toUtf8();
            char* params[] = {const_cast<char*>("drive"), name.data(), path.data()};
            if (!freerdp_client_add_device_channel(s, 3, params))
                return FALSE;
        }
    }
    if (!freerdp_client_load_addins(context->channels, s))
        return FALSE;
    if (!self->channels_->load(context->channels, s))
        return FALSE;
    self->addins_->load(context->channels, s);
    std::lock_guard lock(self->gate_.mutex);
    self->gate_.open = true;
    return TRUE;
}

BOOL RdpSession::onPostConnect(freerdp* instance) {
    if (!gdi_init(instance, PIXEL_FORMAT_BGRX32))
        return FALSE;
    RdpSession* self = of(instance);
    rdpGdi* gdi = instance->context->gdi;
    self->frame_->resize(static_cast<int>(gdi->width), static_cast<int>(gdi->height));
    instance->update->EndPaint = &onEndPaint;
    instance->update->DesktopResize = &onDesktopResize;
    return TRUE;
}

void RdpSession::onPostDisconnect(freerdp* instance) {
    gdi_free(instance);
}

BOOL RdpSession::onAuthenticate(freerdp*, char**, char**, char**) {
    // No password given: connect anyway, the server's own logon asks for it.
    return TRUE;
}

BOOL RdpSession::onEndPaint(rdpContext* context) {
    rdpGdi* gdi = context->gdi;
    if (!gdi || !gdi->primary)
        return FALSE;
    HGDI_WND hwnd = gdi->primary->hdc->hwnd;
    if (!hwnd->invalid || hwnd->invalid->null)
        return TRUE;
    const QRect area(hwnd->invalid->x, hwnd->invalid->y, hwnd->invalid->w, hwnd->invalid->h);
    RdpSession* self = reinterpret_cast<Context*>(context)->session;
    self->frame_->copyFrom(gdi->primary_buffer, static_cast<int>(gdi->stride), area);
    hwnd->invalid->null = TRUE;
    hwnd->ninvalid = 0;
    self->post([self, area] { self->events_->sessionFrameChanged(area); });
    return TRUE;
}

BOOL RdpSession::onDesktopResize(rdpContext* context) {
    rdpSettings* s = context->settings;
    if (!gdi_resize(context->gdi, s->DesktopWidth, s->DesktopHeight))
        return FALSE;
    RdpSession* self = reinterpret_cast<Context*>(context)->session;
    self->frame_->resize(static_cast<int>(s->DesktopWidth), static_cast<int>(s->DesktopHeight));
    const QRect all(0, 0, static_cast<int>(s->DesktopWidth), static_cast<int>(s->DesktopHeight));
    self->post([self, all] { self->events_->sessionFrameChanged(all); });
    return TRUE;
}

DWORD RdpSession::askCertificate(CertificateQuestion question) {
    // The worker waits for the user's answer; a stop request ends the wait with a rejection,
    // so the GUI thread can always join this thread.
    auto answer = std::make_shared<std::promise<CertificateAnswer>>();
    std::future<CertificateAnswer> future = answer->get_future();
    post([this, answer, question] { answer->set_value(events_->sessionAskCertificate(question)); });
    while (future.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (stop_ || !receiver_)
            return 0;
    }
    switch (future.get()) {
    case CertificateAnswer::AcceptAndRemember:
        return 1;
    case CertificateAnswer::AcceptOnce:
        return 2;
    case CertificateAnswer::Reject:
        break;
    }
    return 0;
}

DWORD RdpSession::onVerifyCertificate(freerdp* instance, const char* host, UINT16 port, const char* commonName,
                                      const char* subject, const char* issuer, const char* fingerprint, DWORD) {
    CertificateQuestion q;
    q.host = QString::fromUtf8(host);
    q.port = port;
    q.commonName = QString::fromUtf8(commonName);
    q.subject = QString::fromUtf8(subject);
    q.issuer = QString::fromUtf8(issuer);
    q.fingerprint = QString::fromUtf8(fingerprint);
    return of(instance)->askCertificate(q);
}

DWORD RdpSession::onVerifyChangedCertificate(freerdp* instance, const char* host, UINT16 port,
                                             const char* commonName, const char* subject, const char* issuer,
                                             const char* fingerprint, const char*, const char*,
                                             const char* oldFingerprint, DWORD) {
    CertificateQuestion q;
    q.host = QString::fromUtf8(host);
    q.port = port;
    q.commonName = QString::fromUtf8(commonName);
    q.subject = QString::fromUtf8(subject);
    q.issuer = QString::fromUtf8(issuer);
    q.fingerprint = QString::fromUtf8(fingerprint);
    q.changed = true;
    q.oldFingerprint = QString::fromUtf8(oldFingerprint);
    return of(instance)->askCertificate(q);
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
