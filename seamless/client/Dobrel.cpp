// libDobrel.so: the client's half of the seamless partner behind the "P+4D" tag. Its entry is
// given the main form's window id; it finds the client's session through the form's host
// object and from then on shows each window of the session as a local window.
#include "ChannelProcs.h"
#include "SeamlessHost.h"
#include "SeamlessPartner.h"

#include <QApplication>
#include <QWidget>

namespace {

void DobrelReceive(void*, const char16_t*, const char* data) {
    if (jem::SeamlessPartner* partner = jem::SeamlessPartner::current())
        partner->receive(data);
}

} // namespace

// Without a host behind the window (no widget application, an unknown window) the entry
// stores no receiver, and the partner's messages are dropped.
extern "C" __attribute__((visibility("default"))) void JEM_DOBREL_ENTRY(TChannelSendProc send,
                                                                        TChannelReceiveProc* slot,
                                                                        uintptr_t window) {
    if (!slot || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    QWidget* form = QWidget::find(static_cast<WId>(window));
    QObject* hostObject = form ? form->findChild<QObject*>(jem::kSeamlessHostName) : nullptr;
    auto* host = qobject_cast<jem::SeamlessHost*>(hostObject);
    if (!host)
        return;
    // A reconnection registers again: the windows the partner shows stay.
    jem::SeamlessPartner* partner = jem::SeamlessPartner::current();
    if (!partner || partner->parent() != hostObject)
        partner = new jem::SeamlessPartner(hostObject, *host);
    partner->setSend(send);
    *slot = &DobrelReceive;
    partner->sayHello();
}
