#pragma once

#include "IPCThrd.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace jem {

// What a monitor's or client's thread works on. The public object and the running thread
// share it, so a thread that does not end in time can be left to end on its own: it never
// touches a freed object, and once left it raises no handler any more.
struct TIPCThreadCore {
    TIPCThreadCore(uint32_t id, std::string name, const std::string& className, const std::string& traceName);
    virtual ~TIPCThreadCore();

    // The thread body.
    virtual void Run() = 0;

    // Starts Run on a thread of its own that keeps `self` alive.
    void StartThread(const std::shared_ptr<TIPCThreadCore>& self);
    // Asks the thread to end and waits up to `ms` for it. True when it ended; otherwise it is
    // left to end on its own (never cancelled or killed: it may hold a lock) and raises no
    // handler any more.
    [[nodiscard]] bool StopThread(int ms);
    bool Running() const { return running_; }
    bool StopRequested() const { return stop.load(); }
    // A pause that ends early when the thread is asked to end.
    void Pause(int ms);

    // Runs `handler` on this thread unless the owner has let go of the thread.
    template <class F> void Raise(F&& handler) {
        std::lock_guard<std::mutex> lock(handlerLock_);
        if (!abandoned_)
            handler();
    }

    const uint32_t id;
    const std::string name;
    TIPCTracer tracer;
    TIPCEvent clientEvent;
    TIPCEvent monitorEvent;
    TIPCEvent connectEvent;
    TClientDirectory directory;
    std::atomic<int> state{TIPCThread::StateInactive};
    std::atomic<bool> stop{false};

    TIPCThread::SignalHandler onSignal;
    TIPCThread::ConnectHandler onConnect;

private:
    std::thread thread_;
    bool running_ = false;
    std::mutex endLock_;
    std::condition_variable endChanged_;
    bool started_ = false;
    bool ended_ = false;
    std::mutex handlerLock_;
    bool abandoned_ = false;
};

struct TIPCMonitorCore : TIPCThreadCore {
    TIPCMonitorCore(uint32_t id, std::string name);
    void Run() override;

    // Attaches client `c`, detaching the attached one first.
    void Attach(uint32_t c);
    void DetachWaiting();
    void DetachNow();
    void Dispatch(const TIPCMessage& message);
    void DirectoryUpdate(uint32_t sender);
    void RemoveDeadClients();

    std::atomic<uint32_t> attached{0};
    std::atomic<bool> autoSwitch{true};
    TIPCMonitor::DirectoryHandler onDirectoryUpdate;
};

struct TIPCClientCore : TIPCThreadCore {
    TIPCClientCore(uint32_t id, std::string name);
    void Run() override;

    void Attach();
    void DetachWaiting();
    void DetachNow();
    [[nodiscard]] bool Send(const TMonitorMessage& record);
    bool MonitorTakesSignals();

    // The event the thread waits on: the connect event while unattached, the client event
    // while attached. Changed by the thread only.
    TIPCEvent* current = &connectEvent;
    // Keeps a record sent by the owner and the thread's attach or detach in one order.
    std::mutex stateLock;
};

} // namespace jem
