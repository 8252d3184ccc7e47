#include "IPCThreadCore.h"

#include <cstdio>
#include <stdexcept>

namespace jem {

namespace {

constexpr int kPauseMs = 10;

std::string Hex8(uint32_t id) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(id));
    return text;
}

} // namespace

TIPCClientCore::TIPCClientCore(uint32_t id, std::string name)
    : TIPCThreadCore(id, std::move(name), "TIPCClient", Hex8(id)) {}

// A monitor whose process is gone, or stopped, takes nothing that is signalled to it: the
// signal would wait for its slot in vain. Only a monitor that runs is told.
bool TIPCClientCore::MonitorTakesSignals() {
    return directory.MonitorAlive() && directory.StoppedMonitorPid() == 0;
}

void TIPCClientCore::Run() {
    try {
        if (MonitorTakesSignals())
            monitorEvent.SignalFor(evClientStart, id);
    } catch (...) {
    }
    while (true) {
        TIPCEvent* event = current;
        const TEvent::WaitResult result = event->WaitNext(TEvent::Infinite, &stop);
        if (result == TEvent::WaitResult::Interrupted) {
            // The owner's Deactivate: leave the monitor in the way the state asks for.
            try {
                if (MonitorTakesSignals()) {
                    if (state == TIPCThread::StateAttached)
                        DetachWaiting();
                    else
                        monitorEvent.SignalKind(evClientStop);
                }
            } catch (...) {
            }
            break;
        }
        if (result != TEvent::WaitResult::Signalled)
            break;
        try {
            // The connect event stays signalled until the addressed client resets it.
            if (event->SenderID() != id) {
                Pause(kPauseMs);
                continue;
            }
            switch (event->Kind()) {
            case evMonitorAttach:
                Attach();
                break;
            case evMonitorDetach:
                DetachNow();
                Pause(kPauseMs);
                break;
            case evMonitorSignal: {
                TMonitorMessage record;
                event->GetData(record);
                Raise([&] {
                    if (onSignal)
                        onSignal(event->SenderID(), record);
                });
                break;
            }
            default:
                break;
            }
        } catch (...) {
        }
    }
    state = TIPCThread::StateInactive;
}

void TIPCClientCore::Attach() {
    TMonitorMessage reply{};
    reply.RecordKind = kRecordAttachAccepted;
    bool failed = false;
    {
        std::lock_guard<std::mutex> lock(stateLock);
        connectEvent.Reset();
        clientEvent.DropKept();
        state = TIPCThread::StateAttached;
        current = &clientEvent;
        try {
            monitorEvent.SignalData(evClientAttach, id, reply);
        } catch (...) {
            failed = true;
        }
    }
    if (!failed) {
        try {
            Raise([&] {
                if (onConnect)
                    onConnect(id, true);
            });
        } catch (...) {
            failed = true;
        }
    }
    if (failed) {
        reply.RecordKind = kRecordAttachRefused;
        monitorEvent.SignalData(evClientAttach, id, reply);
    }
}

void TIPCClientCore::DetachWaiting() {
    {
        std::lock_guard<std::mutex> lock(stateLock);
        if (state != TIPCThread::StateAttached)
            return;
        monitorEvent.SignalKind(evClientDetach);
        // A monitor that does not confirm in time has let go of this client anyway.
        static_cast<void>(clientEvent.WaitFor(TIPCThread::TimeoutMs, id, evMonitorDetach));
        state = TIPCThread::StateActive;
        current = &connectEvent;
    }
    Raise([&] {
        if (onConnect)
            onConnect(id, false);
    });
}

void TIPCClientCore::DetachNow() {
    {
        std::lock_guard<std::mutex> lock(stateLock);
        if (state != TIPCThread::StateAttached)
            return;
        state = TIPCThread::StateActive;
        current = &connectEvent;
        monitorEvent.SignalKind(evClientDetach);
    }
    Raise([&] {
        if (onConnect)
            onConnect(id, false);
    });
}

bool TIPCClientCore::Send(const TMonitorMessage& record) {
    {
        std::lock_guard<std::mutex> lock(stateLock);
        if (state != TIPCThread::StateAttached)
            return false;
        monitorEvent.SignalData(evClientSignal, id, record);
    }
    // The record counts as delivered once the monitor took it from the slot.
    return monitorEvent.WaitTaken(TIPCEvent::SlotWaitMs + TIPCThread::TimeoutMs);
}

TIPCClient::TIPCClient(uint32_t id, const std::string& name)
    : TIPCThread(std::make_shared<TIPCClientCore>(id, name)) {}

TIPCClient::~TIPCClient() {
    Deactivate();
}

TIPCClientCore& TIPCClient::Core() const {
    return static_cast<TIPCClientCore&>(*core_);
}

void TIPCClient::Activate() {
    TIPCClientCore& core = Core();
    if (core.state != StateInactive)
        return;
    core.onSignal = OnSignal;
    core.onConnect = OnConnect;
    core.current = &core.connectEvent;
    core.clientEvent.OwnerID = core.monitorEvent.OwnerID = core.connectEvent.OwnerID = core.id;
    // A client that is not listed would never be attached: that is a failed activation.
    if (core.directory.AddClient(core.id, core.name) < 0)
        throw std::runtime_error("The client directory could not be locked");
    core.state = StateActive;
    try {
        core.StartThread(core_);
    } catch (...) {
        static_cast<void>(core.directory.RemoveClient(core.id)); // the start failed either way
        core.state = StateInactive;
        throw;
    }
}

void TIPCClient::Deactivate() {
    TIPCClientCore& core = Core();
    // Not listed any more (a monitor removed it as unresponsive) is as good as removed.
    static_cast<void>(core.directory.RemoveClient(core.id));
    if (core.state == StateInactive || !core.Running())
        return;
    // A thread that does not end in time is left to end on its own and raises nothing more.
    static_cast<void>(core.StopThread(TimeoutMs));
    core.state = StateInactive;
}

void TIPCClient::Execute() {
    Core().Run();
}

bool TIPCClient::SendToMonitor(const TMonitorMessage& record) {
    return Core().Send(record);
}

bool TIPCClient::MonitorRunning() const {
    return Core().directory.MonitorAlive();
}

int TIPCClient::StoppedMonitorPid() const {
    return Core().directory.StoppedMonitorPid();
}

} // namespace jem
