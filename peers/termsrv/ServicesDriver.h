#pragma once

#include "MessageChannel.h"
#include "EventLog.h"
#include "Scenario.h"
#include "SdkPacket.h"

#include <QJsonObject>
#include <optional>

namespace jem::termsrv {

// Plays the server applications' side of "QELSDKV" by a script, one request at a time,
// and records every packet and every transfer it received.
// Steps: probe | temp-path | open-file <text> | open-redirected <text> | print <text> |
//        ask-pin | read-cert [pin] | cert-id [pin] | key-timeout | seal <bytes> [pin] |
//        reset | next | sleep <ms> | timeout <ms> (for the replies that follow)
class ServicesDriver {
public:
    ServicesDriver(MessageChannel& channel, EventLog& log) : channel_(channel), log_(log) {}
    void run(const std::vector<Step>& steps, const std::atomic<bool>& stop);

private:
    void send(SdkPacket packet);
    std::optional<SdkPacket> receive(std::chrono::milliseconds timeout);
    // Waits for one of the commands; others are recorded and skipped.
    std::optional<SdkPacket> expect(std::initializer_list<int32_t> commands,
                                    std::chrono::milliseconds timeout);
    // Pulls the client's announced transfer with CMD_TRANSFER_NEXT until CMD_TRANSFER_LAST.
    void pullTransfer(const SdkPacket& announcement);
    void awaitResult(std::initializer_list<int32_t> commands, const char* request);
    void seal(int64_t size, const std::string& pin);
    // The record of a packet; the text of one that may hold a key PIN is left out.
    QJsonObject describe(const SdkPacket& packet) const;

    MessageChannel& channel_;
    EventLog& log_;
    // While the client's PIN is being pulled, its chunks carry the PIN.
    bool pullingPin_ = false;
    std::chrono::milliseconds replyTimeout_{10000};
};

} // namespace jem::termsrv
