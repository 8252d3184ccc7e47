#pragma once

#include "ChildProcess.h"
#include "IPCThrd.h"
#include "MonitorRecords.h"
#include "ScopedEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace jem::test {

// Each test gets a runtime folder of its own, so tests running in parallel never meet.
class MonitorTest : public ::testing::Test {
protected:
    MonitorTest() {
        env_.set("XDG_RUNTIME_DIR", runtime_.path().string()).set("XDG_SESSION_ID", std::string("7"));
    }

    // The objects of the test's desktop session.
    std::filesystem::path ObjectFolder() const { return runtime_.path() / "jem/session-7"; }
    const TempDir& Runtime() const { return runtime_; }

    // A helper process: "client <id> ...", "monitor", "lock-directory".
    std::unique_ptr<ChildProcess> Helper(std::vector<std::string> args) {
        args.insert(args.begin(), JEM_MONITOR_HELPER);
        return std::make_unique<ChildProcess>(args);
    }
    std::unique_ptr<ChildProcess> ListedClient(uint32_t id, std::vector<std::string> more = {}) {
        std::vector<std::string> args{"client", std::to_string(id)};
        args.insert(args.end(), more.begin(), more.end());
        auto child = Helper(args);
        EXPECT_NE(child->waitForLine("listed"), "") << "client " << id << " did not enter the directory";
        return child;
    }

private:
    TempDir runtime_;
    ScopedEnv env_;
};

// Collects what a monitor in the test process raises, on its thread. Declare it before the
// monitor, so the monitor has stopped before the recorder goes away.
class MonitorRecorder {
public:
    void Wire(TIPCMonitor& monitor) {
        monitor.OnConnect = [this](uint32_t c, bool attached) {
            Add([&] { connects.emplace_back(c, attached); });
        };
        monitor.OnSignal = [this](uint32_t sender, const TMonitorMessage& m) {
            Add([&] { signals.emplace_back(sender, m); });
        };
        monitor.OnDirectoryUpdate = [this](uint32_t sender) { Add([&] { updates.push_back(sender); }); };
    }

    // Waits until `done` holds (checked under the lock), at most `timeout`.
    template <class Pred>
    bool WaitUntil(Pred done, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        std::unique_lock<std::mutex> l(lock_);
        return changed_.wait_for(l, timeout, done);
    }
    bool WaitConnect(uint32_t c, bool attached) {
        return WaitUntil([&] {
            return std::find(connects.begin(), connects.end(), std::make_pair(c, attached)) != connects.end();
        });
    }
    size_t UpdatesFrom(uint32_t sender) {
        std::lock_guard<std::mutex> l(lock_);
        return static_cast<size_t>(std::count(updates.begin(), updates.end(), sender));
    }
    template <class F> auto Read(F f) {
        std::lock_guard<std::mutex> l(lock_);
        return f();
    }

    std::vector<std::pair<uint32_t, bool>> connects;
    std::vector<std::pair<uint32_t, TMonitorMessage>> signals;
    std::vector<uint32_t> updates;

private:
    template <class F> void Add(F f) {
        {
            std::lock_guard<std::mutex> l(lock_);
            f();
        }
        changed_.notify_all();
    }

    std::mutex lock_;
    std::condition_variable changed_;
};

} // namespace jem::test
