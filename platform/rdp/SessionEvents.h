#pragma once

#include "CertificatePrompt.h"
#include "DisconnectReasons.h"

#include <QByteArray>
#include <QRect>
#include <QString>

namespace jem::rdp {

// What the session worker reports. Every call arrives on the GUI thread, one at a time,
// in the order the worker raised them.
class SessionEvents {
public:
    virtual ~SessionEvents() = default;
    virtual void sessionConnected() = 0;
    // The connection was lost and attempt `attempt` of `attempts` to get it back begins.
    virtual void sessionReconnecting(int attempt, int attempts) = 0;
    virtual void sessionDisconnected(DisconnectOutcome outcome) = 0;
    virtual void sessionFatalError(int errorCode) = 0;
    virtual void sessionChannelData(const QString& channel, const QByteArray& message) = 0;
    virtual void sessionFrameChanged(const QRect& area) = 0;
    virtual CertificateAnswer sessionAskCertificate(const CertificateQuestion& question) = 0;
};

} // namespace jem::rdp
