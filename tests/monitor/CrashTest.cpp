// Processes killed with SIGKILL: a monitor, a client, a holder of the directory mutex. None
// of them keeps the others out.
#include "MonitorFixture.h"

#include <csignal>

namespace jem::test {
namespace {

using MonitorCrash = MonitorTest;

void Kill(ChildProcess& child) {
    ::kill(child.pid(), SIGKILL);
    EXPECT_EQ(child.wait(), 128 + SIGKILL); // reaped: no zombie left to look alive
}

TEST_F(MonitorCrash, KilledMonitorIsTakenOverByTheNext) {
    auto first = Helper({"monitor"});
    ASSERT_NE(first->waitForLine("ready"), "");
    MonitorRecorder rec;
    TIPCMonitor monitor(4131, "JEMClientMonitor");
    rec.Wire(monitor);
    EXPECT_THROW(monitor.Activate(), EMonitorActive); // alive: refused

    Kill(*first);
    EXPECT_EQ(monitor.ClientDirectory().MonitorID(), 4131u); // still named by the dead one
    EXPECT_NO_THROW(monitor.Activate());
    EXPECT_EQ(monitor.State(), TIPCThread::StateActive);
    auto client = Helper({"client", "701", "--send", "3"});
    ASSERT_TRUE(rec.WaitUntil([&] { return !rec.signals.empty(); }));
    EXPECT_EQ(RequestNumber(rec.Read([&] { return rec.signals.front().second; })), 3);
    EXPECT_EQ(client->wait(), 0);
}

TEST_F(MonitorCrash, DeadClientIsRemovedFromTheDirectoryWhenFound) {
    auto dead = ListedClient(801);
    auto alive = ListedClient(802, {"--hold"});
    auto last = ListedClient(803);
    Kill(*last);
    Kill(*dead);
    MonitorRecorder rec;
    TIPCMonitor monitor(4131, "JEMClientMonitor");
    rec.Wire(monitor);
    EXPECT_EQ(monitor.ClientDirectory().Count(), 3);
    monitor.Activate();
    // The most recent live client is attached; the dead ones are gone from the directory.
    ASSERT_TRUE(rec.WaitConnect(802, true));
    EXPECT_EQ(monitor.ClientDirectory().Count(), 1);
    EXPECT_EQ(monitor.ClientDirectory().IndexOf(802), 1);
    EXPECT_EQ(rec.UpdatesFrom(801), 1u);
    EXPECT_EQ(rec.UpdatesFrom(803), 1u);
    // An identifier left by a dead process can be used again.
    TIPCClient reused(801, "TmpIPClient");
    EXPECT_NO_THROW(reused.Activate());
}

TEST_F(MonitorCrash, AttachedClientKilledDoesNotDelayTheNext) {
    MonitorRecorder rec;
    TIPCMonitor monitor(4131, "JEMClientMonitor");
    rec.Wire(monitor);
    monitor.Activate();
    auto victim = ListedClient(901, {"--hold"});
    ASSERT_TRUE(rec.WaitConnect(901, true));
    Kill(*victim);
    const auto started = std::chrono::steady_clock::now();
    auto next = ListedClient(902, {"--send", "5"});
    ASSERT_TRUE(rec.WaitUntil([&] { return !rec.signals.empty(); }));
    // Not waiting for the dead client's detach reply (2000 ms).
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));
    EXPECT_EQ(rec.Read([&] { return rec.signals.front().first; }), 902u);
    EXPECT_EQ(monitor.ClientDirectory().IndexOf(901), -1);
    EXPECT_EQ(next->wait(), 0);
}

TEST_F(MonitorCrash, HolderKilledWithTheDirectoryMutexDoesNotBlockOthers) {
    auto holder = Helper({"lock-directory"});
    ASSERT_NE(holder->waitForLine("locked"), "");
    TMutex mutex("JEM_DIRECTORY_MUTEX");
    EXPECT_FALSE(mutex.Get(50)); // really held
    Kill(*holder);

    TIPCClient client(1001, "TmpIPClient");
    client.Activate();
    EXPECT_EQ(client.ClientDirectory().IndexOf(1001), 1);
    bool ownerDied = true;
    EXPECT_TRUE(mutex.Get(2000, &ownerDied));
    EXPECT_FALSE(ownerDied); // made consistent by the first taker
    mutex.Release();
    client.Deactivate();
    EXPECT_EQ(client.ClientDirectory().Count(), 0);
}

// A monitor that died leaves its name in the directory and maybe a signal nobody takes. A
// client that comes and goes must not signal it: each signal would wait for the dead monitor
// to take the one before it.
TEST_F(MonitorCrash, KilledMonitorIsNotSignalledByLaterClients) {
    auto dead = Helper({"monitor"});
    ASSERT_NE(dead->waitForLine("ready"), "");
    Kill(*dead);
    TSharedMem slot("JEM_MONITOR_EVENT.Data", TIPCEvent::SlotSize);
    const auto* view = reinterpret_cast<const TEventSlot*>(slot.Buffer());
    for (uint32_t id : {1101u, 1102u}) {
        TIPCClient client(id, "TmpIPClient");
        client.Activate();
        EXPECT_FALSE(client.MonitorRunning());
        client.Deactivate();
        EXPECT_NE(static_cast<uint32_t>(view->ID.get()), id) << "client " << id << " signalled the dead monitor";
    }
    EXPECT_EQ(TClientDirectory().Count(), 0);
}

} // namespace
} // namespace jem::test
