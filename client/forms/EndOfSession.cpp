/*
 * Turns SIGTERM, SIGHUP and the application's Quit event into one onEnd call. Signals pass through
 * a pipe to a notifier in the event loop, Quit comes through an event filter, and both meet in
 * fire().
 */
#include "EndOfSession.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace jem {

namespace {

// Process-wide, because a signal handler gets no object to work on: the notifier reads [0], the
// handler writes [1]. A later EndOfSession finds the pipe open and reuses it.
int gPipe[2] = {-1, -1};

extern "C" void onEndSignal(int) {
    const char byte = 1;
    const ssize_t written = ::write(gPipe[1], &byte, 1); // async-signal-safe; a full pipe already says it
    (void)written;
}

} // namespace

EndOfSession::EndOfSession(std::function<void()> onEnd) : onEnd_(std::move(onEnd)) {
    if (gPipe[0] < 0 && ::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        gPipe[0] = gPipe[1] = -1;
    if (gPipe[0] >= 0) {
        notifier_ = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] {
            char drained[16];
            // Reads until the non-blocking pipe is empty; a byte left behind would make the
            // notifier fire again.
            while (::read(gPipe[0], drained, sizeof drained) > 0) {
            }
            fire();
        });
        // Installed only once the pipe exists, since the handler writes to it.
        struct sigaction action = {};
        action.sa_handler = onEndSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGHUP, &action, nullptr);
    }
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

bool EndOfSession::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
        fire();
        return true; // the client ends its own way, not by closing its windows
    }
    return QObject::eventFilter(watched, event);
}

EndOfSession::~EndOfSession() {
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
}

void EndOfSession::fire() {
    if (fired_)
        return;
    // Set before the call, so an end that arrives while onEnd_ runs is dropped.
    fired_ = true;
    if (onEnd_)
        onEnd_();
}

} // namespace jem
