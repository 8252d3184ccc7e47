#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace jem {

// The desktop session ending under the client (SIGTERM, SIGHUP, or the X session manager
// telling the application to die, which reaches Qt as a Quit event to the application): calls
// `onEnd` once, on the GUI thread. A request to save (Qt's commitDataRequest) is no end: the
// session manager sends it for checkpoints too, and at a real end its die message follows.
// The signal handler only writes a byte to a pipe; a QSocketNotifier reads it. The program
// itself must therefore end its loop with QCoreApplication::exit, not quit (a Quit event).
class EndOfSession : public QObject {
    Q_OBJECT
public:
    explicit EndOfSession(std::function<void()> onEnd);
    ~EndOfSession() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fire();

    std::function<void()> onEnd_;
    QSocketNotifier* notifier_ = nullptr;
    bool fired_ = false;
};

} // namespace jem
