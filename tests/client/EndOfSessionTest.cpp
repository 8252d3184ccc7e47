// How the client learns that the desktop session ends: signals and the X session manager's
// die message (a Quit event to the application in Qt), but not its requests to save.
#include "EndOfSession.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>

namespace jem::test {
namespace {

TEST(EndOfSession, TheSessionManagersDieMessageEndsTheClientOnce) {
    int ends = 0;
    EndOfSession endOfSession([&] { ++ends; });
    // What Qt's session management makes of the session manager's "die".
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    EXPECT_EQ(ends, 1);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    EXPECT_EQ(ends, 1);
}

TEST(EndOfSession, TerminationSignalsEndTheClient) {
    for (int signal : {SIGTERM, SIGHUP}) {
        int ends = 0;
        EndOfSession endOfSession([&] { ++ends; });
        ASSERT_EQ(::raise(signal), 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return ends == 1; })) << signal;
    }
}

TEST(EndOfSession, TheClientEndingItsOwnLoopIsNoEnd) {
    int ends = 0;
    EndOfSession endOfSession([&] { ++ends; });
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(ends, 0);
}

} // namespace
} // namespace jem::test
