#include "IPCThreadCore.h"

#include <deque>

namespace jem {

namespace {

constexpr int kPauseMs = 10;

} // namespace

TIPCMonitorCore::TIPCMonitorCore(uint32_t id, std::string name)
    : TIPCThreadCore(id, name, "TIPCMonitor", name.substr(0, 10)) {
    clientEvent.OwnerID = monitorEvent.OwnerID = connectEvent.OwnerID = id;
}

void TIPCMonitorCore::Run() {
    // Clients of processes that ended are dropped first, so the most recent live client is
    // the one attached. The monitor's own start request stays in this thread.
    std::deque<TIPCMessage> own;
    try {
        RemoveDeadClients();
        if (directory.Count() > 0)
            own.push_back({directory.LastClient(), evClientStart, {}});
    } catch (...) {
    }
    while (!stop) {
        TIPCMessage message;
        if (!own.empty()) {
            message = own.front();
            own.pop_front();
        } else {
            if (monitorEvent.WaitNext(TEvent::Infinite, &stop) != TEvent::WaitResult::Signalled)
                break;
            message = monitorEvent.Current();
        }
        try {
            Dispatch(message);
        } catch (...) {
        }
    }
    try {
        DetachNow();
    } catch (...) {
    }
    state = TIPCThread::StateInactive;
}

void TIPCMonitorCore::Dispatch(const TIPCMessage& message) {
    switch (message.Kind) {
    case evClientStart:
        if (autoSwitch || attached == 0)
            Attach(message.SenderID);
        DirectoryUpdate(message.SenderID);
        break;
    case evClientStop:
        DirectoryUpdate(message.SenderID);
        break;
    case evClientDetach:
        // A late reply of a client that was already let go does not detach the attached one.
        if (attached != 0 && message.SenderID != attached)
            break;
        DetachNow();
        Pause(kPauseMs);
        if (autoSwitch && !stop)
            Attach(directory.LastClient());
        break;
    case evClientSwitch:
        Attach(message.SenderID);
        break;
    case evClientSignal:
        if (attached != 0 && message.SenderID == attached)
            Raise([&] {
                if (onSignal)
                    onSignal(message.SenderID, message.Record);
            });
        break;
    default: // attach replies outside the handshake and kinds meant for clients
        break;
    }
}

void TIPCMonitorCore::Attach(uint32_t c) {
    if (c != 0 && c == attached)
        return;
    if (attached != 0)
        DetachWaiting();
    if (c == 0)
        return;
    // A client that has left, or whose process has ended, is not asked.
    if (directory.IndexOf(c) < 0)
        return;
    if (!directory.ClientAlive(c)) {
        RemoveDeadClients();
        return;
    }
    clientEvent.Reset(); // nothing meant for an earlier client stays in the client event
    connectEvent.SignalFor(evMonitorAttach, c);
    if (!monitorEvent.WaitFor(TIPCThread::TimeoutMs, c, evClientAttach, &stop)) {
        // Unanswered: no client is left waking on a request nobody takes.
        connectEvent.Reset();
        if (!directory.ClientAlive(c))
            RemoveDeadClients();
        return;
    }
    TMonitorMessage reply;
    monitorEvent.GetData(reply);
    if (reply.RecordKind.get() != kRecordAttachAccepted)
        return;
    attached = c;
    state = TIPCThread::StateAttached;
    Raise([&] {
        if (onConnect)
            onConnect(c, true);
    });
}

void TIPCMonitorCore::DetachWaiting() {
    if (state != TIPCThread::StateAttached)
        return;
    const uint32_t c = attached;
    if (!directory.ClientAlive(c)) {
        RemoveDeadClients();
    } else {
        clientEvent.SignalFor(evMonitorDetach, c);
        if (!monitorEvent.WaitFor(TIPCThread::TimeoutMs, c, evClientDetach, &stop) && !stop)
            static_cast<void>(directory.RemoveClient(c)); // gone already is as good
    }
    // Records the client sent before it confirmed the detach are still its own.
    for (const TIPCMessage& m : monitorEvent.TakeKept(evClientSignal, c))
        Raise([&] {
            if (onSignal)
                onSignal(c, m.Record);
        });
    attached = 0;
    state = TIPCThread::StateActive;
    Raise([&] {
        if (onConnect)
            onConnect(c, false);
    });
}

void TIPCMonitorCore::DetachNow() {
    if (state != TIPCThread::StateAttached)
        return;
    const uint32_t c = attached;
    clientEvent.SignalFor(evMonitorDetach, c);
    attached = 0;
    state = TIPCThread::StateActive;
    Raise([&] {
        if (onConnect)
            onConnect(c, false);
    });
    DirectoryUpdate(c);
}

void TIPCMonitorCore::DirectoryUpdate(uint32_t sender) {
    Raise([&] {
        if (onDirectoryUpdate)
            onDirectoryUpdate(sender);
    });
}

void TIPCMonitorCore::RemoveDeadClients() {
    for (uint32_t gone : directory.RemoveDeadClients())
        DirectoryUpdate(gone);
}

TIPCMonitor::TIPCMonitor(uint32_t id, const std::string& name)
    : TIPCThread(std::make_shared<TIPCMonitorCore>(id, name)) {}

TIPCMonitor::~TIPCMonitor() {
    Deactivate();
}

TIPCMonitorCore& TIPCMonitor::Core() const {
    return static_cast<TIPCMonitorCore&>(*core_);
}

void TIPCMonitor::Activate() {
    TIPCMonitorCore& core = Core();
    if (core.state != StateInactive)
        return;
    core.onSignal = OnSignal;
    core.onConnect = OnConnect;
    core.onDirectoryUpdate = OnDirectoryUpdate;
    core.directory.ClaimMonitor(core.id, [&core] {
        // Whatever a monitor that is gone left in the events is dropped.
        core.monitorEvent.Reset();
        core.monitorEvent.DropKept();
        core.clientEvent.Reset();
        core.connectEvent.Reset();
    });
    core.attached = 0;
    core.state = StateActive;
    try {
        core.StartThread(core_);
    } catch (...) {
        core.directory.ReleaseMonitor();
        core.state = StateInactive;
        throw;
    }
}

void TIPCMonitor::Deactivate() {
    TIPCMonitorCore& core = Core();
    if (core.state == StateInactive || !core.Running())
        return;
    core.directory.ReleaseMonitor();
    // A thread that does not end in time is left to end on its own and raises nothing more.
    static_cast<void>(core.StopThread(TimeoutMs));
    core.state = StateInactive;
}

void TIPCMonitor::Execute() {
    Core().Run();
}

uint32_t TIPCMonitor::ClientID() const {
    return Core().attached;
}

bool TIPCMonitor::AutoSwitch() const {
    return Core().autoSwitch;
}

void TIPCMonitor::SetAutoSwitch(bool on) {
    Core().autoSwitch = on;
}

} // namespace jem
