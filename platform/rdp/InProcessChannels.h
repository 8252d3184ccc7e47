#pragma once

#include "ChannelReassembly.h"
#include "FreeRdpCompat.h"
#include "RdpSettings.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

namespace jem::rdp {

// The static channels the client itself serves ("CSML"): registered through FreeRDP's Ex
// entry with the options as given, chunks reassembled into whole messages before they are
// handed on, and whole messages written through FreeRDP's queue, from any thread.
class InProcessChannels {
public:
    // Called on the FreeRDP thread with one whole message (at most 8 MiB: a longer one, or one
    // whose pieces outgrow the size it announced, is dropped).
    using Deliver = std::function<void(const QString& channel, QByteArray message)>;

    InProcessChannels(std::vector<VirtualChannelSetting> channels, ChannelGate& gate, Deliver deliver);

    // When FreeRDP loads the session's channels.
    bool load(rdpChannels* channels, rdpSettings* settings);
    // From any thread; false when the channel is not open.
    bool write(const QString& channel, const QByteArray& message);

private:
    struct Channel {
        QString name;
        uint32_t options = 0;
        DWORD openHandle = 0;
        ChannelReassembly pending; // chunks of the message being received
    };

    static BOOL VCAPITYPE entry(PCHANNEL_ENTRY_POINTS_EX entryPoints, PVOID initHandle);
    static VOID VCAPITYPE initEvent(LPVOID userParam, LPVOID initHandle, UINT event, LPVOID data,
                                    UINT length);
    static VOID VCAPITYPE openEvent(LPVOID userParam, DWORD openHandle, UINT event, LPVOID data,
                                    UINT32 dataLength, UINT32 totalLength, UINT32 flags);
    Channel* byHandle(DWORD openHandle);

    std::vector<Channel> channels_;
    ChannelGate& gate_;
    Deliver deliver_;
    LPVOID initHandle_ = nullptr;                   // under the gate's lock
    CHANNEL_ENTRY_POINTS_FREERDP_EX entryPoints_{}; // under the gate's lock
};

} // namespace jem::rdp
