#pragma once

#include "TEvent.h"
#include "TMonitorMessage.h"
#include "TSharedMem.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace jem {

class TIPCTracer;

enum TEventKind : int32_t {
    evMonitorAttach = 0,
    evMonitorDetach = 1,
    evMonitorSignal = 2,
    evMonitorExit = 3,
    evClientStart = 4,
    evClientStop = 5,
    evClientAttach = 6,
    evClientDetach = 7,
    evClientSwitch = 8,
    evClientSignal = 9,
    evClientExit = 10,
};

const char* EventKindName(TEventKind kind);

// The slot of an event ("<event name>.Data", 4152 bytes, little-endian).
struct TEventSlot {
    Int32Field ID;   // sender, or the addressed client
    Int32Field Kind; // TEventKind
    TMonitorMessage Record;
    ReservedBytes<3> Unused;
};
static_assert(sizeof(TEventSlot) == 4152);
static_assert(offsetof(TEventSlot, Record) == 8);

// One message as a waiter took it from the slot.
struct TIPCMessage {
    uint32_t SenderID = 0;
    TEventKind Kind = evMonitorAttach;
    TMonitorMessage Record{};
};

// An event with its slot. The slot is written and read while the event is locked, and on an
// auto-reset event a signaller waits until the previous signal's slot was taken (at most
// SlotWaitMs), so two signallers at once never overwrite each other. Messages that WaitFor
// does not look for are kept, in order, for the next WaitNext.
class TIPCEvent : public TEvent {
public:
    static constexpr size_t SlotSize = 4152;
    static constexpr int SlotWaitMs = 2000;

    // `ownerClass` names the owner thread's class in the trace of a failed wait.
    TIPCEvent(std::string ownerClass, TIPCTracer& tracer, bool manualReset, const std::string& name);

    uint32_t OwnerID = 0;

    void SignalKind(TEventKind kind);
    void SignalFor(TEventKind kind, uint32_t id);
    void SignalData(TEventKind kind, uint32_t id, const TMonitorMessage& record);

    // Takes the next message (a kept one first) into SenderID, Kind and GetData.
    WaitResult WaitNext(int ms, const std::atomic<bool>* interrupt = nullptr);
    // True when a message from `id` of `kind` arrives within `ms`; other messages are kept.
    // A failure is traced as "Wait Failed <class> Kind: <kind> ID: <id in hex>".
    [[nodiscard]] bool WaitFor(int ms, uint32_t id, TEventKind kind, const std::atomic<bool>* interrupt = nullptr);

    uint32_t SenderID() const { return current_.SenderID; }
    TEventKind Kind() const { return current_.Kind; }
    void GetData(TMonitorMessage& record) const { record = current_.Record; }
    const TIPCMessage& Current() const { return current_; }

    bool HasKept() const { return !kept_.empty(); }
    // Removes and returns the kept messages that match `kind` and `id`, in order.
    std::vector<TIPCMessage> TakeKept(TEventKind kind, uint32_t id);
    void DropKept() { kept_.clear(); }

    // The slot as it is in shared memory (read without the lock).
    const TSharedMem& Slot() const { return slot_; }

private:
    void Write(TEventKind kind, uint32_t id, const TMonitorMessage* record);
    void TakeSlot(); // runs while the event is locked

    std::string ownerClass_;
    TIPCTracer& tracer_;
    TSharedMem slot_;
    TIPCMessage current_;
    std::deque<TIPCMessage> kept_;
};

} // namespace jem
