#include "CertificatePrompt.h"

#include "MessageBoxes.h"

#include <QObject>

namespace jem {

CertificateAnswer MessageBoxCertificatePrompt::ask(const CertificateQuestion& q) {
    QString text = q.changed
                       ? QObject::tr("The certificate of %1:%2 has CHANGED since the last connection.\n"
                                     "Previous fingerprint: %3\n")
                             .arg(q.host)
                             .arg(q.port)
                             .arg(q.oldFingerprint)
                       : QObject::tr("The certificate of %1:%2 is not known.\n").arg(q.host).arg(q.port);
    text += QObject::tr("Subject: %1\nIssuer: %2\nFingerprint: %3\n\n"
                        "Yes: trust it from now on. No: connect this time only. Cancel: do not connect.")
                .arg(q.subject, q.issuer, q.fingerprint);
    const MessageAnswer answer = boxes_.show(parent_, QObject::tr("Server certificate"), text,
                                             MessageIcon::Warning, MessageButtons::YesNoCancel);
    if (qEnvironmentVariableIsSet("JEM_MESSAGE_LOG"))
        return CertificateAnswer::Reject;
    switch (answer) {
    case MessageAnswer::Yes:
        return CertificateAnswer::AcceptAndRemember;
    case MessageAnswer::No:
        return CertificateAnswer::AcceptOnce;
    default:
        return CertificateAnswer::Reject;
    }
}

} // namespace jem
