#include "CMain.h"

#include "IndigPrint.h"
#include "LocalTargets.h"
#include "PrintFields.h"
#include "ServicePlatform.h"
#include "ServiceTexts.h"
#include "U_XQian.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <cstring>

Q_LOGGING_CATEGORY(lcServices, "jem.services", QtWarningMsg)

namespace jem {

namespace {

// An incoming transfer (data to be sealed) never grows beyond what its begin announced, nor
// beyond this bound, whatever the server announces.
constexpr std::int32_t kMaxIncomingTransfer = 16 * 1024 * 1024;

QString localText(const std::string& bytes) {
    return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Windows can only be made when the process runs a Qt widget application.
bool canMakeWindows() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

bool validChunkLength(std::int32_t length) {
    return length >= 0 && length <= static_cast<std::int32_t>(kSdkDataSize);
}

} // namespace

std::size_t TTransferStream::read(char* target, std::size_t n) {
    const std::size_t available = position < bytes.size() ? bytes.size() - position : 0;
    const std::size_t count = std::min(n, available);
    std::memcpy(target, bytes.data() + position, count);
    position += count;
    return count;
}

TServiceLibrary& ServiceLibrary() {
    static TServiceLibrary library(ServicesPlatform());
    return library;
}

void TServiceLibrary::LoadCSocket(TWriteCallback callback) {
    writeCallback_ = callback;
    hasStream_ = true;
    serverPinFailed_ = false; // a new session
    ResetTransfer();
}

void TServiceLibrary::unloadDllCSock() {
    hasStream_ = false;
    stream_.clear();
    stream_.bytes.shrink_to_fit();
    total_ = 0;
    sent_ = 0;
    writeCallback_ = nullptr;
}

void TServiceLibrary::ResetTransfer() {
    stream_.clear();
    total_ = 0;
    sent_ = 0;
}

bool TServiceLibrary::PrepareTransfer(std::int32_t command, const std::string& source, TSdkPacket& packet) {
    if (!hasStream_)
        return false;
    ResetTransfer();
    stream_.bytes = source;
    stream_.position = 0;
    packet.Command = command;
    total_ = static_cast<std::int32_t>(source.size());
    packet.Length = total_;
    return true;
}

bool TServiceLibrary::Send(const TSdkPacket& packet) const {
    if (!writeCallback_)
        return false;
    writeCallback_(packet);
    return true;
}

void TServiceLibrary::QelVCOnRead(const TSdkPacket& request) {
    try {
        TSdkPacket packet = request;
        dispatch(packet);
    } catch (...) {
        // A failed request ends silently; the state changed before the failure stays.
    }
}

void TServiceLibrary::dispatch(TSdkPacket& packet) {
    switch (packet.Command) {
    case CMD_TRANSFER_BEGIN:
        beginIncoming(packet);
        break;
    case CMD_TRANSFER_CHUNK:
    case CMD_TRANSFER_CHUNK_ALT:
        if (appendChunk(packet)) {
            packet.Command = CMD_TRANSFER_NEXT;
            std::memset(packet.Data, 0, kSdkDataSize);
            Send(packet);
        }
        break;
    case CMD_TRANSFER_NEXT:
        sendNextChunk(packet);
        break;
    case CMD_TRANSFER_LAST:
        if (appendChunk(packet)) {
            stream_.position = 0;
            openKeyDialog(packet, CMD_TRANSFER_LAST, true);
        }
        break;
    case CMD_TRANSFER_RESET:
        ResetTransfer();
        break;
    case CMD_PROBE:
        packet.Command = CMD_PROBE_REPLY;
        packet.Length = 100;
        SetSdkPacketText(packet, texts::kProbeAnswer);
        Send(packet);
        break;
    case CMD_CERT_ID:
    case CMD_READ_CERT:
        keyPin_ = SdkPacketText(packet);
        openKeyDialog(packet, packet.Command, true);
        break;
    case CMD_ASK_PIN:
        openKeyDialog(packet, CMD_ASK_PIN, false);
        break;
    case CMD_OPEN_FILE: {
        const std::string text = SdkPacketText(packet);
        openFile(CheckOpenRequest(text), QString::fromUtf8(texts::kCannotOpen).arg(localText(text)));
        break;
    }
    case CMD_OPEN_REDIRECTED_FILE: {
        const std::string path = ServerPathToClientPath(platform_, SdkPacketText(packet));
        LocalTarget target = CheckLocalDocument(path);
        if (path.empty())
            target.refusal = "not a path on a shared drive";
        openFile(target, localText(path));
        break;
    }
    case CMD_GET_TEMP_PATH:
        sendTempPath(packet);
        break;
    case CMD_PRINT:
        print(packet);
        break;
    case CMD_KEY_TIMEOUT:
        keyTimeout();
        break;
    default:
        break;
    }
}

void TServiceLibrary::beginIncoming(TSdkPacket& packet) {
    if (!hasStream_)
        return;
    ResetTransfer();
    total_ = packet.Length;
    overflowReported_ = false;
    keyPin_ = SdkPacketText(packet);
    packet.Command = CMD_TRANSFER_BEGIN_ACK;
    std::memset(packet.Data, 0, kSdkDataSize);
    Send(packet);
}

// A chunk whose length does not fit Data, or that would take the transfer beyond the size its
// begin announced (or the bound), is dropped: nothing is kept and nothing answered, so a server
// that goes on sending gets no further.
bool TServiceLibrary::appendChunk(const TSdkPacket& packet) {
    if (!hasStream_ || !validChunkLength(packet.Length))
        return false;
    const std::size_t limit = static_cast<std::size_t>(std::clamp(total_, 0, kMaxIncomingTransfer));
    const std::size_t length = static_cast<std::size_t>(packet.Length);
    if (stream_.bytes.size() > limit || length > limit - stream_.bytes.size()) {
        if (!overflowReported_)
            qCWarning(lcServices) << "incoming transfer beyond its announced size" << total_ << "dropped";
        overflowReported_ = true;
        return false;
    }
    stream_.append(packet.Data, length);
    return true;
}

void TServiceLibrary::sendNextChunk(TSdkPacket& packet) {
    if (!hasStream_)
        return;
    const std::int32_t chunk = static_cast<std::int32_t>(kSdkDataSize);
    const std::int32_t remaining = std::max(total_ - sent_, 0);
    if (remaining >= chunk) {
        stream_.read(packet.Data, kSdkDataSize);
        sent_ += chunk;
        packet.Command = CMD_TRANSFER_CHUNK;
        packet.Length = chunk;
    } else {
        stream_.read(packet.Data, static_cast<std::size_t>(remaining));
        sent_ += remaining;
        packet.Command = CMD_TRANSFER_LAST;
        packet.Length = remaining;
    }
    packet.Offset = sent_;
    Send(packet);
}

void TServiceLibrary::sendTempPath(TSdkPacket& packet) {
    const std::string temp = platform_.tempFolder ? platform_.tempFolder() : std::string();
    const std::string path = ClientPathToServerPath(platform_, temp);
    if (PrepareTransfer(CMD_TEMP_PATH_RESULT, path, packet))
        Send(packet);
}

void TServiceLibrary::openKeyDialog(const TSdkPacket& packet, std::int32_t mode, bool applyPinRule) {
    if (!canMakeWindows() || !platform_.createSigningControl)
        return;
    std::unique_ptr<SigningControl> control = platform_.createSigningControl();
    if (!control)
        return; // the key cannot be worked with: the request ends silently
    const char* caption = mode == CMD_TRANSFER_LAST ? texts::kSealCaption : texts::kCertCaption;
    auto* dialog = new Tfrm_XQian(*this, std::move(control), mode, packet);
    dialog->setWindowTitle(QString::fromUtf8(caption));

    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    const bool pinGiven = std::find_if_not(keyPin_.begin(), keyPin_.end(), blank) != keyPin_.end();
    if (applyPinRule && pinGiven && serverPinMayBeTried(*dialog)) {
        const QPointer<Tfrm_XQian> guard(dialog);
        dialog->setPin(localText(keyPin_));
        dialog->btnQianziClick();
        if (guard && guard->resultSent() && platform_.notify)
            platform_.notify(QString::fromUtf8(texts::kKeyUsedNotice).arg(QString::fromUtf8(caption)));
        // A dialog the server's PIN did not get through is never shown and waits for nothing:
        // it goes at once, like a cancelled one but without an answer (the server waits for
        // its time-out). Kept, it would hold its signing control and could be the dialog that
        // the time-out takes instead of the one the user sees.
        if (guard && guard->isWaiting()) {
            serverPinFailed_ = true;
            guard->Dismiss();
        }
    } else {
        dialog->show();
    }
}

// A server's PIN costs the key a try when it is wrong: one wrong guess per session at most,
// and none on a key with few tries left. Then the user is asked, as without a PIN.
bool TServiceLibrary::serverPinMayBeTried(Tfrm_XQian& dialog) {
    if (serverPinFailed_) {
        qCWarning(lcServices) << "a PIN from the server failed before: the user is asked";
        return false;
    }
    if (dialog.pinTriesLow()) {
        qCWarning(lcServices) << "the key has few PIN tries left: the user is asked";
        return false;
    }
    return true;
}

void TServiceLibrary::openFile(const LocalTarget& target, const QString& failureText) {
    if (!target)
        qCWarning(lcServices) << "open request refused:" << QString::fromStdString(target.refusal);
    const bool opened = target && platform_.opener && platform_.opener->open(target.target);
    if (!opened)
        showError(failureText);
}

void TServiceLibrary::print(const TSdkPacket& packet) {
    const std::vector<std::string> fields = SplitPrintFields(SdkPacketText(packet));
    if (!canMakeWindows() || !printControlInstalled())
        return;
    auto* window = new TfrmIndigPrint(platform_.createPrintControl());
    window->show();
    if (fields.size() < 2)
        return;
    // The server names the document: only one it put into the session's transfer folder is
    // printed (a "\\TSCLIENT" name is taken through the shared drives).
    const std::string& named = fields[0];
    const std::string path = named.rfind("\\\\", 0) == 0 ? ServerPathToClientPath(platform_, named) : named;
    const LocalTarget document =
        CheckPrintDocument(path, platform_.transferFolder ? platform_.transferFolder() : std::string());
    if (!document) {
        qCWarning(lcServices) << "print request refused:" << QString::fromStdString(document.refusal);
        window->OfferChoice(fields[1], fields.size() >= 3 ? fields[2] : std::string(),
                            platform_.chooseDocument);
        return;
    }
    window->PrintWithControl(document.target, fields[1], fields.size() >= 3 ? fields[2] : std::string());
}

bool TServiceLibrary::printControlInstalled() {
    if (platform_.createPrintControl && platform_.createPrintControl())
        return true;
    showError(QString::fromUtf8(texts::kPrintNotInstalled));
    return false;
}

void TServiceLibrary::keyTimeout() {
    showError(QString::fromUtf8(texts::kWaitTimeout));
    if (!canMakeWindows())
        return;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String(Tfrm_XQian::kWindowClass)) {
            if (auto* dialog = dynamic_cast<Tfrm_XQian*>(widget))
                dialog->Dismiss();
            break;
        }
    }
}

void TServiceLibrary::showError(const QString& text) {
    if (platform_.messageBoxes)
        platform_.messageBoxes->show(nullptr, QString::fromUtf8(texts::kCaption), text, MessageIcon::Error);
}

} // namespace jem
