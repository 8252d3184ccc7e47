// The client's timers on QTimer: enabling a running timer leaves it as it runs, as the
// logon timer relies on (later shell checks must not push the logon time-out back).
#include "QtSessionTimer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace jem::test {
namespace {

TEST(QtSessionTimer, EnablingARunningTimerDoesNotStartItsIntervalAgain) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QtSessionTimer timer(60000);
    timer.setHandler([] {});
    timer.start();
    // Some of the interval passes.
    QElapsedTimer clock;
    clock.start();
    while (timer.remainingTime() > 59900 && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const int left = timer.remainingTime();
    ASSERT_LE(left, 59900);

    timer.start(); // enabled again while it runs: a restart would leave about 60000 ms
    EXPECT_TRUE(timer.isActive());
    EXPECT_LE(timer.remainingTime(), left);
}

} // namespace
} // namespace jem::test
