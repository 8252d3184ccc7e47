/*
 * Carries whole messages between the client and its own static channels in FreeRDP. load() makes
 * FreeRDP call entry(), which registers the channels; when the session connects, initEvent() opens
 * them. From then on openEvent() joins arriving chunks and hands finished messages to deliver_,
 * while write() queues outgoing ones. Because write() may run on another thread, it reads the
 * entry points and open handles under the gate's lock.
 */
#include "InProcessChannels.h"

#include <QLoggingCategory>

#include <cstring>
#include <memory>

Q_LOGGING_CATEGORY(lcRdpChannels, "jem.rdp.channels", QtWarningMsg)

namespace jem::rdp {

InProcessChannels::InProcessChannels(std::vector<VirtualChannelSetting> channels, ChannelGate& gate,
                                     Deliver deliver)
    : gate_(gate), deliver_(std::move(deliver)) {
    // Handle 0 stands for a channel that is not open; write() skips it.
    for (auto& c : channels)
        channels_.push_back({c.name, c.options, 0, ChannelReassembly()});
}

// entry() runs inside this call and takes the gate's lock, so the caller must not hold it.
bool InProcessChannels::load(rdpChannels* channels, rdpSettings* settings) {
    return freerdp_channels_client_load_ex(channels, settings, &InProcessChannels::entry, this) == 0;
}

BOOL VCAPITYPE InProcessChannels::entry(PCHANNEL_ENTRY_POINTS_EX entryPoints, PVOID initHandle) {
    auto* freerdpPoints = reinterpret_cast<PCHANNEL_ENTRY_POINTS_FREERDP_EX>(entryPoints);
    // The cast assumes FreeRDP's longer structure; its extra fields, pExtendedData among them,
    // exist only if cbSize covers them.
    if (!freerdpPoints || freerdpPoints->cbSize < sizeof(CHANNEL_ENTRY_POINTS_FREERDP_EX))
        return FALSE;
    auto* self = static_cast<InProcessChannels*>(freerdpPoints->pExtendedData);
    {
        std::lock_guard lock(self->gate_.mutex);
        self->entryPoints_ = *freerdpPoints;
        self->initHandle_ = initHandle;
    }
    // With no channels there is nothing to register, and the session goes on without them.
    if (self->channels_.empty())
        return TRUE;
    std::vector<CHANNEL_DEF> defs(self->channels_.size());
    for (size_t i = 0; i < defs.size(); ++i) {
        // The zeroes supply the terminator: strncpy adds none when a name fills all seven
        // characters.
        std::memset(&defs[i], 0, sizeof(CHANNEL_DEF));
        const QByteArray name = self->channels_[i].name.toLatin1();
        std::strncpy(defs[i].name, name.constData(), CHANNEL_NAME_LEN);
        defs[i].options = self->channels_[i].options;
    }
    const UINT rc = freerdpPoints->pVirtualChannelInitEx(self, nullptr, initHandle, defs.data(),
                                                         static_cast<INT>(defs.size()),
                                                         VIRTUAL_CHANNEL_VERSION_WIN2000, &initEvent);
    return rc == CHANNEL_RC_OK;
}

VOID VCAPITYPE InProcessChannels::initEvent(LPVOID userParam, LPVOID initHandle, UINT event, LPVOID, UINT) {
    auto* self = static_cast<InProcessChannels*>(userParam);
    if (!self || event != CHANNEL_EVENT_CONNECTED)
        return;
    for (auto& channel : self->channels_) {
        QByteArray name = channel.name.toLatin1();
        DWORD handle = 0;
        const UINT rc =
            self->entryPoints_.pVirtualChannelOpenEx(initHandle, &handle, name.data(), &openEvent);
        std::lock_guard lock(self->gate_.mutex);
        if (rc == CHANNEL_RC_OK)
            channel.openHandle = handle;
        // A message cut off by a lost connection must not be joined to chunks of the next one.
        channel.pending.clear();
    }
}

InProcessChannels::Channel* InProcessChannels::byHandle(DWORD openHandle) {
    for (auto& channel : channels_)
        if (channel.openHandle == openHandle)
            return &channel;
    return nullptr;
}

VOID VCAPITYPE InProcessChannels::openEvent(LPVOID userParam, DWORD openHandle, UINT event, LPVOID data,
                                            UINT32 dataLength, UINT32 totalLength, UINT32 flags) {
    auto* self = static_cast<InProcessChannels*>(userParam);
    if (!self)
        return;
    if (event == CHANNEL_EVENT_WRITE_COMPLETE || event == CHANNEL_EVENT_WRITE_CANCELLED) {
        // For these events `data` is the last argument write() passed, not channel bytes.
        delete static_cast<QByteArray*>(data); // the buffer of one write, kept until now
        return;
    }
    if (event != CHANNEL_EVENT_DATA_RECEIVED || !data)
        return;
    Channel* channel = self->byHandle(openHandle);
    if (!channel)
        return;
    // dataLength is this chunk's size, totalLength the whole message's: 4000 bytes may come as
    // 1600, 1600 and 800, and only the last chunk completes the message.
    std::optional<QByteArray> message =
        channel->pending.add(static_cast<const char*>(data), dataLength, totalLength, flags);
    if (channel->pending.takeDropped() > 0)
        qCWarning(lcRdpChannels) << "message on" << channel->name << "dropped: announced" << totalLength
                                 << "bytes, at most" << ChannelReassembly::kDefaultMaxMessage;
    if (message)
        self->deliver_(channel->name, std::move(*message));
}

bool InProcessChannels::write(const QString& channelName, const QByteArray& message) {
    if (message.isEmpty())
        return false;
    // Held across the FreeRDP call too, so the session cannot close the gate and tear down the
    // channels in the middle of a write.
    std::lock_guard lock(gate_.mutex);
    if (!gate_.open || !entryPoints_.pVirtualChannelWriteEx)
        return false;
    for (auto& channel : channels_) {
        if (channel.name != channelName || channel.openHandle == 0)
            continue;
        // FreeRDP sends from this buffer later on its own thread; it is released at WRITE_COMPLETE.
        auto buffer = std::make_unique<QByteArray>(message);
        // The non-const data() detaches the copy from the caller's array, so the queued bytes are
        // the buffer's own.
        const UINT rc = entryPoints_.pVirtualChannelWriteEx(initHandle_, channel.openHandle, buffer->data(),
                                                            static_cast<ULONG>(buffer->size()), buffer.get());
        if (rc != CHANNEL_RC_OK)
            return false;
        // openEvent() now owns the buffer. It may already have deleted it, which is harmless:
        // release() only forgets the pointer.
        buffer.release();
        return true;
    }
    return false;
}

} // namespace jem::rdp
