#pragma once

#include <QString>

class QWidget;

namespace jem {

class MessageBoxes;

// A server certificate that FreeRDP's known-hosts store does not vouch for.
struct CertificateQuestion {
    QString host;
    int port = 0;
    QString commonName;
    QString subject;
    QString issuer;
    QString fingerprint;
    bool changed = false;   // the store holds another certificate for this host
    QString oldFingerprint; // when changed
};

enum class CertificateAnswer { Reject, AcceptOnce, AcceptAndRemember };

// Asked on the GUI thread while the connection waits.
class CertificatePrompt {
public:
    virtual ~CertificatePrompt() = default;
    virtual CertificateAnswer ask(const CertificateQuestion& question) = 0;
};

// Asks through the suite's message boxes: Yes trusts the certificate from now on, No connects
// this once, Cancel does not connect. A recorded, unattended box (JEM_MESSAGE_LOG) is never
// taken as consent: unattended runs accept a certificate only through its fingerprint setting.
class MessageBoxCertificatePrompt : public CertificatePrompt {
public:
    MessageBoxCertificatePrompt(MessageBoxes& boxes, QWidget* parent = nullptr)
        : boxes_(boxes), parent_(parent) {}
    CertificateAnswer ask(const CertificateQuestion& question) override;

private:
    MessageBoxes& boxes_;
    QWidget* parent_;
};

} // namespace jem
