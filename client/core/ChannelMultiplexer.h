#pragma once

#include "ChannelProcs.h"

#include <QByteArray>
#include <QString>

namespace jem {

class TerminalControl;

// Routes every message on "CSML" by its first four characters (the Base64 form of its
// record's 3-byte header) to the receiver registered for that tag: the seamless plug-in
// ("P+4D"), the second plug-in ("A+8B") or the client's shell handler ("Wi4H"). All of
// them send through SendChannelData. GUI thread only.
class TChannelMultiplexer {
public:
    struct Plugins {
        TVarnixEntry varnix = nullptr;
        TDobrelEntry dobrel = nullptr;
    };
    using ShellRegistration = void (*)(TChannelWriteProc write, TChannelReceiveProc* slot);

    TChannelMultiplexer(TerminalControl& control, Plugins plugins, ShellRegistration registerShell);
    ~TChannelMultiplexer();
    TChannelMultiplexer(const TChannelMultiplexer&) = delete;
    TChannelMultiplexer& operator=(const TChannelMultiplexer&) = delete;

    // One received message; failures inside a receiver are discarded.
    void DispatchChannelData(void* sender, const QString& channel, const QByteArray& data);
    // At every connected event.
    void RegisterChannelReceivers(int screenFull, int appTypeMode, uintptr_t window);
    // At the disconnected event: the plug-ins keep theirs.
    void UnregisterShellHandler() { shellSlot_ = nullptr; }

    // The send procedure every receiver is given: writes through the latest multiplexer's control.
    static void SendChannelData(const char16_t* channel, const char16_t* data);
    // The same, telling whether the message was handed to the open channel.
    static bool WriteChannelData(const char16_t* channel, const char16_t* data);

    TChannelReceiveProc dobrelSlot() const { return dobrelSlot_; }
    TChannelReceiveProc varnixSlot() const { return varnixSlot_; }
    TChannelReceiveProc shellSlot() const { return shellSlot_; }

private:
    TerminalControl& control_;
    Plugins plugins_;
    ShellRegistration registerShell_;
    TChannelReceiveProc dobrelSlot_ = nullptr; // "P+4D"
    TChannelReceiveProc varnixSlot_ = nullptr; // "A+8B"
    TChannelReceiveProc shellSlot_ = nullptr;  // "Wi4H"
    static TChannelMultiplexer* current_;
};

} // namespace jem
