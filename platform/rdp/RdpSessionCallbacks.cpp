// FreeRDP's callbacks of one session that draw and ask: the software GDI's picture copied for
// the GUI, and the server certificate put to the user. All run on the session's worker.

#include "RdpSession.h"

#include <chrono>
#include <cstring>
#include <future>

namespace jem::rdp {

BOOL RdpSession::onPostConnect(freerdp* instance) {
    if (!gdi_init(instance, PIXEL_FORMAT_BGRX32))
        return FALSE;
    RdpSession* self = of(instance);
    rdpGdi* gdi = instance->context->gdi;
    self->frame_->resize(static_cast<int>(gdi->width), static_cast<int>(gdi->height));
    instance->context->update->EndPaint = &onEndPaint;
    instance->context->update->DesktopResize = &onDesktopResize;
    return TRUE;
}

void RdpSession::onPostDisconnect(freerdp* instance) {
    gdi_free(instance);
}

void RdpSession::onChannelConnected(void* context, const ChannelConnectedEventArgs* e) {
    RdpSession* self = reinterpret_cast<Context*>(context)->session;
    if (self->clipboard_ && e && e->pInterface && std::strcmp(e->name, CLIPRDR_SVC_CHANNEL_NAME) == 0)
        self->clipboard_->channel().attach(static_cast<CliprdrClientContext*>(e->pInterface));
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
    const UINT32 width = freerdp_settings_get_uint32(context->settings, FreeRDP_DesktopWidth);
    const UINT32 height = freerdp_settings_get_uint32(context->settings, FreeRDP_DesktopHeight);
    if (!gdi_resize(context->gdi, width, height))
        return FALSE;
    RdpSession* self = reinterpret_cast<Context*>(context)->session;
    self->frame_->resize(static_cast<int>(width), static_cast<int>(height));
    const QRect all(0, 0, static_cast<int>(width), static_cast<int>(height));
    self->post([self, all] { self->events_->sessionFrameChanged(all); });
    return TRUE;
}

DWORD RdpSession::askCertificate(CertificateQuestion question) {
    // The worker waits for the user's answer; a stop request ends the wait with a rejection,
    // so the GUI thread can always join this thread. The time the question is open does not
    // count against the handshake's limit: the user may read it as long as he likes.
    const auto asked = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(connectMutex_);
        questionOpen_ = true;
    }
    auto answer = std::make_shared<std::promise<CertificateAnswer>>();
    std::future<CertificateAnswer> future = answer->get_future();
    post([this, answer, question] { answer->set_value(events_->sessionAskCertificate(question)); });
    while (future.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready && !stop_) {
    }
    {
        std::lock_guard lock(connectMutex_);
        questionOpen_ = false;
        deadline_ += std::chrono::steady_clock::now() - asked;
    }
    if (stop_)
        return 0;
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

namespace {

// FreeRDP says in the flags whether the server's certificate differs from the one stored for it.
CertificateQuestion question(const char* host, UINT16 port, const char* commonName, const char* subject,
                             const char* issuer, const char* fingerprint, DWORD flags) {
    CertificateQuestion q;
    q.changed = (flags & VERIFY_CERT_FLAG_CHANGED) != 0;
    q.host = QString::fromUtf8(host);
    q.port = port;
    q.commonName = QString::fromUtf8(commonName);
    q.subject = QString::fromUtf8(subject);
    q.issuer = QString::fromUtf8(issuer);
    q.fingerprint = QString::fromUtf8(fingerprint);
    return q;
}

} // namespace

DWORD RdpSession::onVerifyCertificate(freerdp* instance, const char* host, UINT16 port,
                                      const char* commonName, const char* subject, const char* issuer,
                                      const char* fingerprint, DWORD flags) {
    return of(instance)->askCertificate(
        question(host, port, commonName, subject, issuer, fingerprint, flags));
}

DWORD RdpSession::onVerifyChangedCertificate(freerdp* instance, const char* host, UINT16 port,
                                             const char* commonName, const char* subject, const char* issuer,
                                             const char* fingerprint, const char*, const char*,
                                             const char* oldFingerprint, DWORD flags) {
    CertificateQuestion q = question(host, port, commonName, subject, issuer, fingerprint, flags);
    q.oldFingerprint = QString::fromUtf8(oldFingerprint);
    return of(instance)->askCertificate(q);
}

} // namespace jem::rdp
