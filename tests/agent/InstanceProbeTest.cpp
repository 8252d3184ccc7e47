// The probe for a running agent: found at once when idle, found when its monitor is busy for
// a while, not found when none runs.
#include "AgentLinks.h"
#include "IPCThrd.h"
#include "ScopedEnv.h"
#include "StartRequest.h"
#include "TempDir.h"

#include <QString>
#include <QtGlobal>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace jem::test {
namespace {

constexpr uint32_t kAgentMonitorId = 4131;

class InstanceProbeTest : public ::testing::Test {
protected:
    InstanceProbeTest() {
        env_.set("XDG_RUNTIME_DIR", runtime_.path().string()).set("XDG_SESSION_ID", std::string("3"));
        ::chmod(runtime_.path().c_str(), 0700);
    }

    // A monitor in this process that records the requests it receives.
    struct RecordingMonitor {
        RecordingMonitor() : monitor(kAgentMonitorId, "JEMClientMonitor") {
            monitor.OnSignal = [this](uint32_t sender, const TMonitorMessage& record) {
                std::lock_guard<std::mutex> l(lock);
                MonitorMessageBytes bytes;
                std::memcpy(bytes.data(), &record, bytes.size());
                received.emplace_back(sender, DecodeStartRequest(bytes));
                changed.notify_all();
            };
            monitor.OnConnect = [this](uint32_t c, bool attached) {
                std::lock_guard<std::mutex> l(lock);
                connects.emplace_back(c, attached);
                changed.notify_all();
            };
            monitor.Activate();
        }
        template <class Pred> bool WaitUntil(Pred done) {
            std::unique_lock<std::mutex> l(lock);
            return changed.wait_for(l, std::chrono::seconds(20), done);
        }
        std::mutex lock;
        std::condition_variable changed;
        std::vector<std::pair<uint32_t, StartRequest>> received;
        std::vector<std::pair<uint32_t, bool>> connects;
        TIPCMonitor monitor; // last: it stops before the records go
    };

    ScopedEnv env_;

private:
    TempDir runtime_;
};

TEST_F(InstanceProbeTest, NoRunningAgentIsNoAnswer) {
    auto link = MakeAgentInstanceLink();
    EXPECT_EQ(link->ProbeRunningAgent(7001), -4);
    link->ReleaseClient();
}

TEST_F(InstanceProbeTest, AnIdleAgentAnswers) {
    TIPCMonitor monitor(kAgentMonitorId, "JEMClientMonitor");
    monitor.Activate();
    auto link = MakeAgentInstanceLink();
    EXPECT_EQ(link->ProbeRunningAgent(7002), 0);
    link->ReleaseClient();
}

// The first agent's monitor thread is held up (here by a slow handler, as by an earlier
// client that is slow to let go) for longer than an idle agent needs to answer: the later
// start must still find it rather than take itself for the first agent.
TEST_F(InstanceProbeTest, AnAgentBusyForAWhileIsStillFound) {
    constexpr uint32_t kEarlierClient = 7003;
    std::promise<void> busy;
    bool first = true;
    TIPCMonitor monitor(kAgentMonitorId, "JEMClientMonitor");
    monitor.OnDirectoryUpdate = [&](uint32_t sender) {
        if (sender != kEarlierClient || !first)
            return;
        first = false;
        busy.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(600)); // the busy agent
    };
    monitor.Activate();
    TIPCClient earlier(kEarlierClient, "earlier");
    earlier.Activate();
    ASSERT_EQ(busy.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);

    auto link = MakeAgentInstanceLink();
    EXPECT_EQ(link->ProbeRunningAgent(7004), 0);
    link->ReleaseClient();
    earlier.Deactivate();
}

// The monitor lets go of a client for a newer one (an agent started at the same moment) just
// before the client's request goes out: the request waits until the client is attached again
// and is delivered, not dropped.
TEST_F(InstanceProbeTest, RequestOfAClientLetGoForANewerOneIsStillDelivered) {
    RecordingMonitor rec;
    auto link = MakeAgentInstanceLink();
    ASSERT_EQ(link->ProbeRunningAgent(7101), 0);
    TIPCClient newer(7102, "TmpIPClient");
    newer.Activate();
    ASSERT_TRUE(rec.WaitUntil([&] {
        return std::find(rec.connects.begin(), rec.connects.end(), std::make_pair(7102u, true)) !=
               rec.connects.end();
    }));

    StartRequest request;
    request.parameter = "APP_CALC";
    request.startMode = 4;
    request.kind = kPrepareAndStart;
    auto sent =
        std::async(std::launch::async, [&] { return link->SendToMonitor(EncodeStartRequest(request)); });
    newer.Deactivate(); // the monitor attaches the earlier client again
    EXPECT_TRUE(sent.get());
    ASSERT_TRUE(rec.WaitUntil([&] { return !rec.received.empty(); }));
    EXPECT_EQ(rec.received.front().first, 7101u);
    EXPECT_EQ(rec.received.front().second.parameter, "APP_CALC");
    link->ReleaseClient();
}

TEST_F(InstanceProbeTest, RequestToAnAgentThatEndedIsReportedAsNotTaken) {
    auto link = MakeAgentInstanceLink();
    {
        TIPCMonitor monitor(kAgentMonitorId, "JEMClientMonitor");
        monitor.Activate();
        ASSERT_EQ(link->ProbeRunningAgent(7201), 0);
    } // the agent ends before the request goes out
    EXPECT_FALSE(link->SendToMonitor(EncodeStartRequest(StartRequest{})));
    link->ReleaseClient();
}

// The monitor objects belong to one desktop session: an agent of another session of the same
// user is not found, one of the same session is.
TEST_F(InstanceProbeTest, OnlyAnAgentOfTheSameDesktopSessionAnswers) {
    struct Case {
        std::optional<std::string> agentSession, agentDisplay, startSession, startDisplay;
        int probe;
    };
    const std::optional<std::string> none;
    uint32_t id = 7300;
    for (const Case& c :
         {Case{"3", ":0", "4", ":0", -4}, Case{"3", ":0", "3", ":1", 0}, Case{none, ":0", none, ":1", -4},
          Case{none, ":5", none, ":5.0", 0}, Case{none, ":5", "5", ":5", -4}}) {
        auto agentEnv = std::make_unique<ScopedEnv>();
        agentEnv->set("XDG_SESSION_ID", c.agentSession).set("DISPLAY", c.agentDisplay);
        TIPCMonitor monitor(kAgentMonitorId, "JEMClientMonitor");
        monitor.Activate();
        ScopedEnv startEnv;
        startEnv.set("XDG_SESSION_ID", c.startSession).set("DISPLAY", c.startDisplay);
        auto link = MakeAgentInstanceLink();
        EXPECT_EQ(link->ProbeRunningAgent(++id), c.probe)
            << c.agentSession.value_or("-") << c.agentDisplay.value_or("-") << " / "
            << c.startSession.value_or("-") << c.startDisplay.value_or("-");
        link->ReleaseClient();
    }
}

// Agents started at the same moment: the one that finds the monitor taken hands its request to
// the agent that took it, which is no failure to warn about.
TEST_F(InstanceProbeTest, AStartThatLosesTheMonitorSaysNothing) {
    static std::vector<std::string> warnings;
    warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (type >= QtWarningMsg)
                warnings.push_back(std::string(context.category ? context.category : "") + ": " +
                                   text.toStdString());
        });
    auto first = MakeAgentInstanceLink();
    auto second = MakeAgentInstanceLink();
    EXPECT_TRUE(first->StartMonitor([](uint32_t, const MonitorMessageBytes&) {}));
    EXPECT_FALSE(second->StartMonitor([](uint32_t, const MonitorMessageBytes&) {}));
    second.reset();
    first.reset();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.empty()) << (warnings.empty() ? "" : warnings.front());
}

} // namespace
} // namespace jem::test
