#pragma once

#include "StartRequest.h"

#include <QtGlobal>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace jem {

// The agent's links to the other processes of the session, behind small interfaces so the
// main form does not depend on how they are carried.

// Single instance: the shared-memory monitor "JEMClientMonitor" of the first agent and the
// client "TmpIPClient" through which a later agent reaches it.
class AgentInstanceLink {
public:
    // Results of ProbeRunningAgent.
    enum : int {
        kAgentAnswered = 0,
        kNoAgent = -4,
        kAgentStopped = -5, // an agent runs but is stopped: it answers nobody until continued
    };
    // Identifies the process that handed a request over (0: not known).
    using Requester = uint32_t;

    virtual ~AgentInstanceLink() = default;
    // Activates the client with `windowId` as its identifier and waits to be attached:
    // kAgentAnswered, kNoAgent, or kAgentStopped at once when the running agent's process is
    // stopped. Without a running agent it gives up after 100 ms; while the directory names a
    // monitor whose process lives, it waits up to 3 s, so an agent that is busy for a moment
    // is still found.
    [[nodiscard]] virtual int ProbeRunningAgent(quintptr windowId) = 0;
    // The process id of the running agent that ProbeRunningAgent found stopped.
    virtual int StoppedAgentPid() const { return 0; }
    // Sends one request to the agent that attached the client. When the agent has let go of
    // the client for a moment, waits to be attached again. True once the agent took the
    // request; false when it did not (the request was not delivered). The agent sends back
    // the request's result (AwaitResult).
    [[nodiscard]] virtual bool SendToMonitor(const MonitorMessageBytes& request) = 0;
    // After a request was taken and the client released: waits for the result the running
    // agent sends back (0 started, negative failed and shown by that agent) until it came, the
    // agent ended, `limit` passed or `cancelled` turned true.
    struct HandOverResult {
        enum Kind { Result, AgentEnded, NoAnswerYet, Cancelled } kind = NoAnswerYet;
        int result = 0;
    };
    [[nodiscard]] virtual HandOverResult AwaitResult(std::chrono::milliseconds limit,
                                                     const std::function<bool()>& cancelled) = 0;
    // Deactivates and frees the client.
    virtual void ReleaseClient() = 0;
    // Creates and activates the monitor (identifier 4131). `onRequest` is called on the
    // monitor's own thread with a copy of each request and who sent it. False when it could
    // not start.
    [[nodiscard]] virtual bool
    StartMonitor(std::function<void(Requester requester, const MonitorMessageBytes&)> onRequest) = 0;
    // Tells the process that handed a request over how it ended; nothing when it does not wait.
    virtual void SendResult(Requester requester, int result) = 0;
};

// Hand-over of an application to a running JemClient that serves the same server account,
// through the window-message IPC client.
class ClientHandOver {
public:
    virtual ~ClientHandOver() = default;
    // Opens the IPC client under `shareKey`; when a client answers, sends it the 260-byte
    // hand-over record of `appId` and returns true. Closes the IPC client in every case.
    [[nodiscard]] virtual bool HandOver(const std::string& shareKey, const std::string& appId) = 0;
};

// The links this build of the agent has (AgentLinks.cpp).
std::unique_ptr<AgentInstanceLink> MakeAgentInstanceLink();
std::unique_ptr<ClientHandOver> MakeClientHandOver();

} // namespace jem
