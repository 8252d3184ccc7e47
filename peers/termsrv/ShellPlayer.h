#pragma once

#include "MessageChannel.h"
#include "EventLog.h"
#include "Scenario.h"
#include "SessionEnd.h"

#include <functional>

namespace jem::termsrv {

// Plays the remote shell on "CSML": sends the scenario's event records, records and answers
// what the client sends (start application: shell started again; log off: logged off, then
// the session ends with "logoff by user"). Messages beginning with "ECHO:" come back as sent.
// Steps: event <code> <parameter> | send <bytes> | sleep <ms> | expect <type> [ms] |
//        errinfo <n> | close | drop | wait
class ShellPlayer {
public:
    ShellPlayer(MessageChannel& channel, EventLog& log, SessionEnder& ender)
        : channel_(channel), log_(log), ender_(ender) {}
    void run(const std::vector<Step>& steps, const std::atomic<bool>& stop);
    // Messages of the seamless partner ("P+4D") go to `partner` instead.
    void setPartner(std::function<void(const std::string&)> partner) { partner_ = std::move(partner); }

private:
    // Handles messages until `timeout`; true when a command of `wanted` type arrived.
    bool pump(std::chrono::milliseconds timeout, int wanted = -1);
    void handle(const std::string& message, int wanted, bool& matched);
    void sendEvent(uint16_t code, int32_t parameter);

    MessageChannel& channel_;
    EventLog& log_;
    SessionEnder& ender_;
    bool ended_ = false;
    std::function<void(const std::string&)> partner_;
};

} // namespace jem::termsrv
