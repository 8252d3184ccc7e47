#pragma once

#include "SeamlessHost.h"

#include <QImage>
#include <QRegion>
#include <QTimer>
#include <functional>

namespace jem {

class RdpControl;

// The main form's side of seamless mode: hands the seamless plug-in the session picture and
// its input, and notices when no partner answers on the server. A child of the main form,
// found there by its name. GUI thread only.
class SeamlessHostObject : public QObject, public SeamlessHost {
    Q_OBJECT
    Q_INTERFACES(jem::SeamlessHost)
public:
    // `origin`: the session's place on the screen; `noPartner`: called once when nothing of
    // the partner arrived within the wait after the shell started.
    SeamlessHostObject(QWidget& form, RdpControl& control, std::function<void()> noPartner);

    QImage sessionPicture() const override;
    QPoint sessionOrigin() const override;
    void sendMouse(quint16 flags, quint16 x, quint16 y) override;
    void sendKey(bool down, quint32 keycode) override;
    void partnerAnswered() override;

    // The shell started in seamless mode: the partner has this long to answer.
    void startPartnerWait(int milliseconds);
    bool partnerHasAnswered() const { return answered_; }

signals:
    void pictureChanged(const QRect& area);
    void bringWindowsToFront();
    void applicationLaunched();

private:
    void takePicture();

    QWidget& form_;
    RdpControl& control_;
    std::function<void()> noPartner_;
    QImage picture_;
    QRegion dirty_;
    bool pictureQueued_ = false;
    bool answered_ = false;
    QTimer partnerWait_;
};

} // namespace jem
