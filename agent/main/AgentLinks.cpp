#include "AgentLinks.h"

#include "IPC.h"
#include "IPCThrd.h"
#include "ShareAppRecord.h"
#include "StartResult.h"

#include <QLoggingCategory>
#include <chrono>
#include <cstring>
#include <thread>

Q_LOGGING_CATEGORY(lcInstance, "jem.agent.instance", QtWarningMsg)

namespace jem {
namespace {

// The shared-memory monitor: the first agent serves "JEMClientMonitor"; a later one enters
// the client directory as "TmpIPClient" and is attached by it.
class MonitorInstanceLink : public AgentInstanceLink {
public:
    ~MonitorInstanceLink() override {
        ReleaseClient();
        if (monitor_)
            monitor_->Deactivate();
    }

    int ProbeRunningAgent(quintptr windowId) override {
        stoppedPid_ = 0;
        clientId_ = static_cast<uint32_t>(windowId);
        try {
            client_ = std::make_unique<TIPCClient>(clientId_, "TmpIPClient");
            client_->Activate();
        } catch (const std::exception& e) {
            qCWarning(lcInstance) << "the monitor client could not start:" << e.what();
            client_.reset();
            return kNoAgent;
        }
        // An idle monitor attaches within a few milliseconds. One that is listed with a live
        // process attaches too, only later when its thread is busy (it may wait up to
        // TimeoutMs for an earlier client to let go): then the wait goes on.
        using namespace std::chrono;
        const auto start = steady_clock::now();
        auto checked = start - hours(1);
        bool listed = false;
        while (client_->State() != TIPCThread::StateAttached) {
            const auto now = steady_clock::now();
            if (now - checked >= kListedCheck) {
                listed = client_->MonitorRunning();
                // A stopped agent attaches nobody until it is continued: no use waiting.
                stoppedPid_ = listed ? client_->StoppedMonitorPid() : 0;
                if (stoppedPid_ != 0)
                    return kAgentStopped;
                checked = now;
            }
            if (now - start >= (listed ? kBusyAgentWait : kIdleWait))
                break;
            std::this_thread::sleep_for(milliseconds(1));
        }
        if (client_->State() == TIPCThread::StateAttached)
            return kAgentAnswered;
        if (listed)
            qCDebug(lcInstance) << "a running agent did not answer within" << kBusyAgentWait.count() << "ms";
        return kNoAgent;
    }

    int StoppedAgentPid() const override { return stoppedPid_; }

    bool SendToMonitor(const MonitorMessageBytes& request) override {
        if (!client_)
            return false;
        TMonitorMessage record;
        std::memcpy(&record, request.data(), sizeof record);
        // Ready for the result before the request goes: the agent may be quick.
        result_ = std::make_unique<StartResultWaiter>(clientId_);
        // The monitor may let go of this client for a newer one (an agent started at the same
        // moment) before the record goes out; it attaches this client again when that one
        // leaves. Until then the record waits, as long as the running agent lives.
        using namespace std::chrono;
        const auto deadline = steady_clock::now() + kHandOverWait;
        while (steady_clock::now() < deadline) {
            if (client_->State() == TIPCThread::StateAttached) {
                if (client_->SendToMonitor(record))
                    return true;
            } else if (!client_->MonitorRunning()) {
                break;
            }
            std::this_thread::sleep_for(milliseconds(5));
        }
        qCDebug(lcInstance) << "the running agent did not take the request";
        result_.reset();
        return false;
    }

    HandOverResult AwaitResult(std::chrono::milliseconds limit,
                               const std::function<bool()>& cancelled) override {
        const std::unique_ptr<StartResultWaiter> waiter = std::move(result_);
        if (!waiter)
            return {};
        try {
            // Whether the agent that took the request still runs: its end ends the wait.
            TClientDirectory directory;
            bool ended = false;
            const auto result = waiter->Wait(limit, [&] {
                ended = !directory.MonitorAlive();
                return !ended && !cancelled();
            });
            if (result)
                return {HandOverResult::Result, *result};
            if (ended)
                return {HandOverResult::AgentEnded};
            return {cancelled() ? HandOverResult::Cancelled : HandOverResult::NoAnswerYet};
        } catch (const std::exception& e) {
            qCWarning(lcInstance) << "the monitor's directory could not be read:" << e.what();
            return {};
        }
    }

    void ReleaseClient() override {
        if (!client_)
            return;
        client_->Deactivate();
        client_.reset();
    }

    bool StartMonitor(std::function<void(Requester, const MonitorMessageBytes&)> onRequest) override {
        try {
            monitor_ = std::make_unique<TIPCMonitor>(kMonitorId, "JEMClientMonitor");
            monitor_->OnSignal = [onRequest](uint32_t sender, const TMonitorMessage& record) {
                MonitorMessageBytes bytes;
                std::memcpy(bytes.data(), &record, bytes.size());
                onRequest(sender, bytes);
            };
            monitor_->Activate();
            return true;
        } catch (const EMonitorActive&) {
            // Another agent took the monitor first: it is the one to hand the request to.
            qCDebug(lcInstance) << "another agent holds the monitor";
        } catch (const std::exception& e) {
            qCWarning(lcInstance) << "the monitor could not start:" << e.what();
        }
        monitor_.reset();
        return false;
    }

    void SendResult(Requester requester, int result) override {
        if (requester != 0)
            SendStartResult(requester, result);
    }

private:
    static constexpr uint32_t kMonitorId = 4131;
    static constexpr std::chrono::milliseconds kIdleWait{100};
    static constexpr std::chrono::milliseconds kBusyAgentWait{TIPCThread::TimeoutMs + 1000};
    static constexpr std::chrono::milliseconds kListedCheck{10};
    static constexpr std::chrono::milliseconds kHandOverWait{4 * TIPCThread::TimeoutMs};
    static_assert(sizeof(TMonitorMessage) == kMonitorMessageSize);
    std::unique_ptr<TIPCClient> client_;
    std::unique_ptr<TIPCMonitor> monitor_;
    std::unique_ptr<StartResultWaiter> result_;
    uint32_t clientId_ = 0;
    int stoppedPid_ = 0;
};

// The window-message IPC client: a JemClient serving the same share key takes the
// application id and starts it in its session.
class IpcClientHandOver : public ClientHandOver {
public:
    bool HandOver(const std::string& shareKey, const std::string& appId) override {
        TMSGIPCClient client;
        client.setSessionName(QString::fromStdString(shareKey));
        client.Open(); // returns once a server of the key answered, or none did
        const bool served = client.Active();
        if (served) {
            const TShareAppRecord record = MakeShareAppRecord(appId);
            client.Send(&record, sizeof record);
        }
        client.Close();
        return served;
    }
};

} // namespace

std::unique_ptr<AgentInstanceLink> MakeAgentInstanceLink() {
    return std::make_unique<MonitorInstanceLink>();
}

std::unique_ptr<ClientHandOver> MakeClientHandOver() {
    return std::make_unique<IpcClientHandOver>();
}

} // namespace jem
