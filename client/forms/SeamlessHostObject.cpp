/*
 * Passes the session's picture out and the user's input in, for windows drawn outside the form.
 * Frame changes gather in a region until one queued call takes the picture and announces it.
 * Separately, a one-shot timer reports a partner that stays silent, unless partnerAnswered came
 * first.
 */
#include "SeamlessHostObject.h"

#include "RdpControl.h"

#include <QWidget>

namespace jem {

SeamlessHostObject::SeamlessHostObject(QWidget& form, RdpControl& control, std::function<void()> noPartner)
    : QObject(&form), form_(form), control_(control), noPartner_(std::move(noPartner)) {
    setObjectName(kSeamlessHostName);
    partnerWait_.setSingleShot(true);
    connect(&partnerWait_, &QTimer::timeout, this, [this] {
        if (!answered_ && noPartner_)
            noPartner_();
    });
    // The session paints in strips: one picture is taken for all the strips queued together.
    connect(&control_, &RdpControl::frameChanged, this, [this](const QRect& area) {
        dirty_ += area;
        if (pictureQueued_)
            return;
        pictureQueued_ = true;
        QMetaObject::invokeMethod(this, &SeamlessHostObject::takePicture, Qt::QueuedConnection);
    });
}

void SeamlessHostObject::takePicture() {
    // Cleared first, so that a later frame change queues a new call.
    pictureQueued_ = false;
    picture_ = control_.frame();
    // One rectangle around all strips: 100x10 strips at y 0 and y 50 give 100x60 at y 0, the gap
    // included.
    const QRect area = dirty_.boundingRect();
    dirty_ = QRegion();
    emit pictureChanged(area);
}

QImage SeamlessHostObject::sessionPicture() const {
    // Before the first queued picture, the control's current frame serves.
    if (picture_.isNull())
        return control_.frame();
    return picture_;
}

QPoint SeamlessHostObject::sessionOrigin() const {
    return form_.geometry().topLeft();
}

void SeamlessHostObject::sendMouse(quint16 flags, quint16 x, quint16 y) {
    control_.sendMouse(flags, x, y);
}

void SeamlessHostObject::sendKey(bool down, quint32 keycode) {
    control_.sendX11Key(down, keycode);
}

void SeamlessHostObject::partnerAnswered() {
    answered_ = true;
    partnerWait_.stop();
}

void SeamlessHostObject::startPartnerWait(int milliseconds) {
    // The partner may answer before the wait begins; then none is started.
    if (answered_)
        return;
    partnerWait_.start(milliseconds);
}

} // namespace jem
