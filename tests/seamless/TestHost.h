/*
 * Stands in for the host that a seamless plug-in talks to. The session picture and origin are
 * fixed at construction, mouse and key input is stored in order of arrival in public vectors for a
 * test to read, and the signals are only declared: the class itself emits none of them.
 */
#pragma once

#include "SeamlessHost.h"

#include <QWidget>

namespace jem::test {

// The client's side of the plug-in's interface, with a fixed picture and no session.
class TestHost : public QObject, public SeamlessHost {
    Q_OBJECT
    Q_INTERFACES(jem::SeamlessHost)
public:
    TestHost(QWidget& form, QImage picture, QPoint origin)
        : QObject(&form), picture_(std::move(picture)), origin_(origin) {
        // Being a child of the form under this name, the host can be found with findChild, and the
        // form deletes it.
        setObjectName(kSeamlessHostName);
    }
    QImage sessionPicture() const override { return picture_; }
    QPoint sessionOrigin() const override { return origin_; }
    void sendMouse(quint16 flags, quint16 x, quint16 y) override { mouse.push_back({flags, x, y}); }
    void sendKey(bool down, quint32 keycode) override { keys.push_back({down, keycode}); }
    void partnerAnswered() override { answered = true; }

    struct Mouse {
        quint16 flags, x, y;
    };
    std::vector<Mouse> mouse;
    std::vector<std::pair<bool, quint32>> keys;
    bool answered = false;

signals:
    void pictureChanged(const QRect& area);
    void bringWindowsToFront();
    void applicationLaunched();

private:
    QImage picture_;
    QPoint origin_;
};

} // namespace jem::test
