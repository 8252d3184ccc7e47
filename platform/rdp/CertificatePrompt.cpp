/*
 * Turns a certificate question into one warning box and its answer into a certificate decision.
 * ask() gathers the lines, each made by text(), which looks up a format by key, falls back to the
 * built-in table and puts the values in. The button pressed then selects the result, and refused_
 * keeps whether it was Cancel until the next question.
 */
#include "CertificatePrompt.h"

#include "MessageBoxes.h"

#include <QStringList>

#include <cstring>

namespace jem {

namespace {

struct BuiltInText {
    const char* key;
    const char* english;
};

// The English texts of the language file, for a file that lacks them.
constexpr BuiltInText kBuiltIn[] = {
    {"CertCaption", "Server certificate"},
    {"CertUnknown", "The certificate of %s is not known."},
    {"CertChanged", "WARNING: the certificate of %s has CHANGED since the last connection. Someone may be "
                    "posing as the server. Connect only if your administrator told you that the certificate "
                    "was replaced."},
    {"CertPrevious", "Previous fingerprint: %s"},
    {"CertSubject", "Subject: %s"},
    {"CertIssuer", "Issuer: %s"},
    {"CertFingerprint", "Fingerprint: %s"},
    {"CertTrust", "Trust it from now on"},
    {"CertOnce", "Connect this time only"},
    {"CertRefuse", "Do not connect"},
};

QString builtIn(const char* key) {
    for (const BuiltInText& t : kBuiltIn)
        if (std::strcmp(t.key, key) == 0)
            return QString::fromUtf8(t.english);
    // An unknown key gives an empty string, so its line in the box would be blank.
    return {};
}

// Each "%s" of `format` in turn takes the next value.
QString filled(QString format, const QStringList& values) {
    qsizetype from = 0;
    for (const QString& value : values) {
        const qsizetype at = format.indexOf(QLatin1String("%s"), from);
        if (at < 0)
            break;
        format.replace(at, 2, value);
        // Searching resumes after the inserted value, so a "%s" inside a certificate's own text is
        // not filled in. With "Issuer: %s" and the value "a%sb", the match is at 8 and the search
        // goes on from 12.
        from = at + value.size();
    }
    return format;
}

} // namespace

QString MessageBoxCertificatePrompt::text(const char* key, const QStringList& values) const {
    QString format = texts_ ? texts_(key) : QString();
    // Also taken when no text function was given, since format is then empty.
    if (format.isEmpty())
        format = builtIn(key);
    return filled(format, values);
}

CertificateAnswer MessageBoxCertificatePrompt::ask(const CertificateQuestion& q) {
    refused_ = false;
    const QString server = QStringLiteral("%1:%2").arg(q.host).arg(q.port);
    QStringList lines;
    if (q.changed)
        lines << text("CertChanged", {server}) << text("CertPrevious", {q.oldFingerprint});
    else
        lines << text("CertUnknown", {server});
    lines << text("CertSubject", {q.subject}) << text("CertIssuer", {q.issuer})
          << text("CertFingerprint", {q.fingerprint});
    MessageChoice choice;
    choice.buttons = MessageButtons::YesNoCancel;
    // A changed certificate may be someone else's: Enter must not connect.
    choice.defaultAnswer = q.changed ? MessageAnswer::Cancel : MessageAnswer::Yes;
    choice.yesText = text("CertTrust");
    choice.noText = text("CertOnce");
    choice.cancelText = text("CertRefuse");
    const MessageAnswer answer =
        boxes_.ask(parent_, text("CertCaption"), lines.join('\n'), MessageIcon::Warning, choice);
    // Set before the early return below, so refusedByUser() also reflects a recorded answer. It
    // stays false when a recorded Yes or No is turned into Reject.
    refused_ = answer == MessageAnswer::Cancel;
    if (qEnvironmentVariableIsSet("JEM_MESSAGE_LOG"))
        return CertificateAnswer::Reject;
    switch (answer) {
    case MessageAnswer::Yes:
        return CertificateAnswer::AcceptAndRemember;
    case MessageAnswer::No:
        return CertificateAnswer::AcceptOnce;
    default:
        // Any answer other than Yes or No ends here, so only an explicit choice connects.
        return CertificateAnswer::Reject;
    }
}

} // namespace jem
