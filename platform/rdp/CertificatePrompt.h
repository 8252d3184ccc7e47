#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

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

// The texts of the question by key ("CertCaption", "CertChanged", ...), as the program's
// language file has them; an empty text (a key an older file lacks) takes the English one
// built in. "%s" in a text stands for its value.
using CertificateTexts = std::function<QString(const char* key)>;

// Asks through the suite's message boxes, with buttons that say what they do: trust the
// certificate from now on (Yes), connect this time only (No), do not connect (Cancel). For a
// changed certificate, which may be someone else's, Enter does not connect; an unknown one is
// trusted from now on. A recorded, unattended box (JEM_MESSAGE_LOG) is never taken as
// consent: unattended runs accept a certificate only through its fingerprint setting.
class MessageBoxCertificatePrompt : public CertificatePrompt {
public:
    explicit MessageBoxCertificatePrompt(MessageBoxes& boxes, CertificateTexts texts = {},
                                         QWidget* parent = nullptr)
        : boxes_(boxes), texts_(std::move(texts)), parent_(parent) {}
    CertificateAnswer ask(const CertificateQuestion& question) override;
    // The last question was answered "do not connect" (by the user, or as the recorded box's
    // answer): the connection ends because of that answer, not because of an error.
    bool refusedByUser() const { return refused_; }

private:
    QString text(const char* key, const QStringList& values = {}) const;

    MessageBoxes& boxes_;
    CertificateTexts texts_;
    QWidget* parent_;
    bool refused_ = false;
};

} // namespace jem
