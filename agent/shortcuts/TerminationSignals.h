#pragma once

#include <QObject>

class QSocketNotifier;

namespace jem {

// SIGTERM, SIGINT and SIGHUP (the session that started the agent ended) reach the GUI thread
// as a signal, so the agent can end as when its main form closes (deleting its temporary
// shortcuts) instead of dying with them in place. The
// handler only writes a byte to a socket; everything else runs on the thread that owns this
// object. One instance per process; the previous handlers come back when it is destroyed.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // True once SIGTERM or SIGINT arrived, also before the signal reached the GUI thread (a
    // step that blocks it, such as a request to the catalogue server, looks here afterwards).
    static bool Requested();

signals:
    void terminationRequested(int signalNumber);

private:
    void readSignal();
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace jem
