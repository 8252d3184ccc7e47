#include "TerminationSignals.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>

namespace jem {
namespace {

// SIGTERM, SIGINT and SIGHUP arrive on the GUI thread as a signal, so the agent closes its
// main form (and deletes its shortcuts) instead of dying.
TEST(TerminationSignals, SigtermSigintAndSighupReachTheEventLoop) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    TerminationSignals watcher;
    QSignalSpy spy(&watcher, &TerminationSignals::terminationRequested);
    ::raise(SIGTERM);
    ASSERT_TRUE(spy.wait(5000));
    EXPECT_EQ(spy.takeFirst().at(0).toInt(), SIGTERM);
    ::raise(SIGINT);
    ASSERT_TRUE(spy.count() > 0 || spy.wait(5000));
    EXPECT_EQ(spy.takeFirst().at(0).toInt(), SIGINT);
    ::raise(SIGHUP);
    ASSERT_TRUE(spy.count() > 0 || spy.wait(5000));
    EXPECT_EQ(spy.takeFirst().at(0).toInt(), SIGHUP);
}

} // namespace
} // namespace jem
