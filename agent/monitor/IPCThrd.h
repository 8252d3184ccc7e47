#pragma once

// Shared-memory IPC between the processes of one user session: one monitor and any number of
// clients. The agent uses it to stay a single instance: the first agent runs the monitor
// "JEMClientMonitor"; a later start activates a client, is attached by the monitor, hands over
// its request in one TMonitorMessage and ends.
//
// Each monitor and client runs a thread of its own. OnSignal, OnConnect and OnDirectoryUpdate
// run on that thread, not on the owner's: a handler must guard what it shares with the rest of
// the program and must not block on the owner's thread. Activate, Deactivate and SendToMonitor
// are called from the owner's thread.
#include "IPCExceptions.h"
#include "TClientDirectory.h"
#include "TEvent.h"
#include "TIPCEvent.h"
#include "TIPCTracer.h"
#include "TMonitorMessage.h"
#include "TMutex.h"
#include "TSharedMem.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace jem {

struct TIPCThreadCore;
struct TIPCMonitorCore;
struct TIPCClientCore;

class TIPCThread {
public:
    using SignalHandler = std::function<void(uint32_t sender, const TMonitorMessage& record)>;
    using ConnectHandler = std::function<void(uint32_t sender, bool attached)>;

    enum : int { StateInactive = 0, StateActive = 1, StateAttached = 2 };
    static constexpr int TimeoutMs = 2000;

    virtual ~TIPCThread();
    TIPCThread(const TIPCThread&) = delete;
    TIPCThread& operator=(const TIPCThread&) = delete;

    virtual void Activate() = 0;
    virtual void Deactivate() = 0;

    uint32_t ID() const;
    const std::string& Name() const;
    // 0 inactive, 1 active without partner, 2 attached.
    int State() const;
    // The directory as this participant sees it.
    const TClientDirectory& ClientDirectory() const;

    // Handlers; Activate hands them to the thread, so set them before activating.
    SignalHandler OnSignal;
    ConnectHandler OnConnect;

protected:
    explicit TIPCThread(std::shared_ptr<TIPCThreadCore> core);
    // The thread body; the started thread runs it on the shared state that it keeps alive, so
    // a thread left to end on its own never touches a freed object.
    virtual void Execute() = 0;

    std::shared_ptr<TIPCThreadCore> core_;
};

class TIPCMonitor : public TIPCThread {
public:
    using DirectoryHandler = std::function<void(uint32_t sender)>;

    // Creates the monitor with all its objects; the thread starts with Activate.
    TIPCMonitor(uint32_t id, const std::string& name);
    ~TIPCMonitor() override;

    // Names this monitor in the directory and starts the thread; raises EMonitorActive while
    // another monitor's process is alive. A monitor whose process is gone is taken over.
    void Activate() override;
    void Deactivate() override;

    // The attached client, 0 when none.
    uint32_t ClientID() const;
    bool AutoSwitch() const;
    void SetAutoSwitch(bool on);

    DirectoryHandler OnDirectoryUpdate;

protected:
    void Execute() override;

private:
    TIPCMonitorCore& Core() const;
};

class TIPCClient : public TIPCThread {
public:
    // Creates the client with all its objects; the thread starts with Activate.
    TIPCClient(uint32_t id, const std::string& name);
    ~TIPCClient() override;

    // Enters the directory (raises "Maximum of 65535 clients allowed" or "Duplicate client ID")
    // and asks a running monitor to attach this client.
    void Activate() override;
    void Deactivate() override;

    // Sends a record to the monitor while attached. True once the monitor took it; false when
    // this client was not attached (nothing sent) or the monitor did not take it in time.
    [[nodiscard]] bool SendToMonitor(const TMonitorMessage& record);
    // True while the directory names a monitor whose process is alive, so this client will be
    // attached even when that monitor is busy for a while.
    bool MonitorRunning() const;
    // The process id of the running monitor when it is stopped (it attaches nobody until it
    // is continued); 0 otherwise.
    int StoppedMonitorPid() const;

protected:
    void Execute() override;

private:
    TIPCClientCore& Core() const;
};

} // namespace jem
