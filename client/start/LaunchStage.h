#pragma once

#include "LaunchDescriptor.h"

#include <functional>
#include <string>
#include <vector>

namespace jem {

// The launch stage: the part of a client start that decides, before anything heavy is
// loaded, whether a running client of the same account takes the launch. A launch it hands
// over is done here; every other launch goes to the session client unchanged, which then
// does all its start steps itself, so each step runs exactly once either way.

// What the stage does to the world; the program wires the real ones, tests their own.
struct LaunchStageParts {
    // Hands `appId` to a running client that serves `shareKey`; true when one took it.
    std::function<bool(const std::string& shareKey, const std::string& appId)> handOver;
    // The start steps a handed-over launch still owes, as the session client would do them:
    // the last launch recorded in the settings file, the launch-file type registered.
    std::function<void(const TLaunchDescriptor& launch)> recordLastLaunch;
    std::function<void()> registerFileTypes;
};

enum class LaunchStageOutcome {
    HandedOver, // a running client took the launch: the program ends, successfully
    RunClient,  // the session client runs the launch, with the same arguments
};

// Whether the stage may try to hand `launch` (as read from its file) over: it takes the
// sharing path of the client, and needs no check that only the session client can make (the
// USB key of Auth_Type 2, whose absence it must report before sharing).
bool StageMayHandOver(TLaunchDescriptor launch);

// `arguments` as the client gets them, without the program name. Reads the launch file of
// the first; a missing or unreadable file, or one that is no launch, is left to the session
// client, which reports it, and so is a request to running clients ("--logoff", ...). When the launch is
// handed over, the owed steps run and the file is deleted if it says Delete_After_Read.
[[nodiscard]] LaunchStageOutcome RunLaunchStage(const std::vector<std::string>& arguments,
                                                const LaunchStageParts& parts);

} // namespace jem
