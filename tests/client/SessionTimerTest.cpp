// The client's timers on QTimer: enabling a running timer leaves it as it runs, as the
// logon timer relies on (later shell checks must not push the logon time-out back).
#include "QtSessionTimer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

namespace jem::test {
namespace {

TEST(QtSessionTimer, EnablingARunningTimerDoesNotStartItsIntervalAgain) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QtSessionTimer timer(200);
    int ticks = 0;
    timer.setHandler([&] { ++ticks; });
    timer.start();
    // Enabled again and again, more often than its interval: it still fires.
    QTimer again;
    again.setInterval(50);
    QObject::connect(&again, &QTimer::timeout, [&] { timer.start(); });
    again.start();
    QElapsedTimer clock;
    clock.start();
    while (ticks == 0 && clock.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    EXPECT_GT(ticks, 0);
    EXPECT_TRUE(timer.isActive());
}

} // namespace
} // namespace jem::test
