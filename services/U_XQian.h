#pragma once

#include "SigningControl.h"
#include "pub_Define.h"

#include <QDialog>
#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QFrame;

namespace jem {

class TServiceLibrary;

// The USB key dialog: asks for the PIN, opens the key with it, carries out the request it
// was made for and starts the transfer of the result. One dialog per request; it answers
// with its own copy of the request and is released when it closes.
class Tfrm_XQian : public QDialog {
public:
    // The name by which the server's time-out finds a waiting key dialog.
    static constexpr char kWindowClass[] = "Tfrm_XQian";

    Tfrm_XQian(TServiceLibrary& library, std::unique_ptr<SigningControl> control, std::int32_t mode,
               const TSdkPacket& request);
    ~Tfrm_XQian() override;

    void setPin(const QString& pin);
    // Confirm: opens the key and sends the requested result.
    void btnQianziClick();
    // Cancel: tells the server and closes.
    void Button1Click();
    // The server stopped waiting: the dialog goes without an answer. It is hidden at once and
    // released once none of its handlers is running any more (one may be waiting in a
    // message box, whose event loop delivered the time-out).
    void Dismiss();

    // Neither closed nor dismissed: still waiting for the user or the server's time-out.
    bool isWaiting() const { return objectName() == QLatin1String(kWindowClass); }

    // The key has few PIN tries left (or cannot tell).
    bool pinTriesLow() { return SafeEngineCtl1->pinTriesLow(); }
    // The key was opened and the requested result went to the server.
    bool resultSent() const { return resultSent_; }

    std::int32_t Mode() const { return mode_; }
    const TSdkPacket& Request() const { return request_; }

private:
    bool SignStream(const std::string& source, std::string& target);
    bool ReadCertificateId(std::string& target);
    bool ReadCertificate(std::string& target);
    bool ReadPin(std::string& target);
    void SendResult(std::int32_t command, bool (Tfrm_XQian::*read)(std::string&));
    void SendSeal();
    void showBox(const QString& text, bool error);

    // Counts the handlers on the stack; a dismissed dialog is released when it drops to 0.
    class HandlerScope;
    int runningHandlers_ = 0;
    bool dismissed_ = false;
    bool resultSent_ = false;

    TServiceLibrary& library_;
    std::unique_ptr<SigningControl> SafeEngineCtl1;
    std::int32_t mode_;
    TSdkPacket request_;

    QLabel* Label1;
    QLabel* Image1;
    QFrame* Bevel1;
    QLineEdit* edtPwd;
    QPushButton* btnQianzi;
    QPushButton* Button1;
};

} // namespace jem
