#pragma once

#include "ChannelProcs.h"
#include "ShellRecords.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <string_view>

namespace jem {

class DesktopGeometry;

// The client's end of the remote shell on "CSML": turns the shell's event records into
// session events, answers its questions about the tray and the work area, and sends the
// start-application and log-off records. GUI thread only.
class TShellChannel {
public:
    using EventSink = std::function<void(uint16_t code, int32_t parameter)>;
    using WindowMode = std::function<int()>; // the launch's Screen_FULL

    TShellChannel(const DesktopGeometry& desktop, WindowMode windowMode, EventSink raise);
    ~TShellChannel();
    TShellChannel(const TShellChannel&) = delete;
    TShellChannel& operator=(const TShellChannel&) = delete;

    // Keeps `write` for sending and stores ShellChannelReceive into the slot.
    void Register(TChannelWriteProc write, TChannelReceiveProc* slot);
    void Receive(const QString& channel, const char* data);
    // A record of `type` carrying at most 255 characters of `text`; true only when the
    // record was written to the open channel (false before the session is up, while it is
    // down, or when nothing is registered).
    bool SendShellText(std::string_view text, uint16_t type); // a failure is logged here
    // 0 sent (or nothing registered to send through), -1 empty text, -2 a failure;
    // `written` tells whether the record reached the open channel.
    [[nodiscard]] int SendShellRecord(const TShellCommandRecord& record, bool* written = nullptr);

    // The handler the plain-function shapes reach (the latest one made); may be null.
    static TShellChannel* current() { return current_; }

private:
    void handle(const TShellEventRecord& record);
    bool fullScreenMode() const;

    const DesktopGeometry& desktop_;
    WindowMode windowMode_;
    EventSink raise_;
    TChannelWriteProc write_ = nullptr;
    static TShellChannel* current_;
};

// The plain-function forms of the channel procedures, for the multiplexer's slots.
void RegisterShellHandler(TChannelWriteProc write, TChannelReceiveProc* slot);
void ShellChannelReceive(void* sender, const char16_t* channel, const char* data);

} // namespace jem
