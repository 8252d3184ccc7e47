// The "QELSDKV" channel add-in: registers the channel, opens it on every connection, hands
// each whole message from the server to the services library and writes its replies.

#include "ChannelState.h"
#include "QelCSocket.h"
#include "SdkFraming.h"

#include <winpr/wtsapi.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

constexpr char kChannelName[] = "QELSDKV";

// Process-wide state of the add-in, as the platform's channel interface knows one add-in.
PCHANNEL_ENTRY_POINTS gEntryPoints = nullptr; // our copy, exactly cbSize bytes
LPVOID gphChannel = nullptr;
DWORD gOpenHandle = 0;

// Each write's text stays allocated until the platform reports it complete or cancelled;
// the text's address is the write's user data. Completion may be reported on another
// thread than the one that wrote, hence the lock.
std::mutex gPendingMutex;
std::map<const void*, std::unique_ptr<std::string>> gPendingWrites;

void releaseWrite(const void* userData) {
    std::lock_guard lock(gPendingMutex);
    gPendingWrites.erase(userData);
}

void releaseAllWrites() {
    std::lock_guard lock(gPendingMutex);
    gPendingWrites.clear();
}

void releaseEntryPoints() {
    std::free(gEntryPoints);
    gEntryPoints = nullptr;
}

// Requests are handled one at a time, in arrival order. A message box of the services library
// runs a nested event loop in which the next message can already be delivered; that message
// waits here until the request in progress has returned.
bool gHandlingRequest = false;
std::deque<jem::TSdkPacket> gWaitingRequests;

void handleRequest(const jem::TSdkPacket& packet) {
    gWaitingRequests.push_back(packet);
    if (gHandlingRequest)
        return;
    gHandlingRequest = true;
    while (!gWaitingRequests.empty()) {
        const jem::TSdkPacket next = gWaitingRequests.front();
        gWaitingRequests.pop_front();
        QelVCOnRead(next); // never lets a failure out
    }
    gHandlingRequest = false;
}

void WritePacketToServer(jem::TSdkPacket packet) {
    try {
        if (!gEntryPoints || !gEntryPoints->pVirtualChannelWrite)
            return;
        jem::SetSdkSignature(packet);
        auto text = std::make_unique<std::string>(jem::EncodeSdkMessage(packet));
        std::string* raw = text.get();
        {
            std::lock_guard lock(gPendingMutex);
            gPendingWrites.emplace(raw, std::move(text));
        }
        const UINT rc = gEntryPoints->pVirtualChannelWrite(gOpenHandle, raw->data(),
                                                           static_cast<ULONG>(raw->size()), raw);
        // A refused write never completes: its text goes at once and the packet is lost.
        if (rc != CHANNEL_RC_OK)
            releaseWrite(raw);
    } catch (...) {
    }
}

VOID VCAPITYPE VirtualChannelOpenEventProc(DWORD, UINT event, LPVOID pData, UINT32 dataLength,
                                           UINT32 totalLength, UINT32) {
    try {
        switch (event) {
        case CHANNEL_EVENT_DATA_RECEIVED: {
            // Only messages that arrive whole in one chunk are read; pieces are dropped.
            if (dataLength != totalLength || !pData)
                return;
            const std::string copy(static_cast<const char*>(pData), dataLength);
            if (const auto packet = jem::DecodeSdkMessage(copy.data(), copy.size()))
                handleRequest(*packet);
            break;
        }
        case CHANNEL_EVENT_WRITE_COMPLETE:
        case CHANNEL_EVENT_WRITE_CANCELLED:
            releaseWrite(pData);
            break;
        default:
            break;
        }
    } catch (...) {
    }
}

VOID VCAPITYPE VirtualChannelInitEventProc(LPVOID, UINT event, LPVOID, UINT) {
    switch (event) {
    case CHANNEL_EVENT_CONNECTED:
        if (gEntryPoints && gEntryPoints->pVirtualChannelOpen) {
            char name[] = "QELSDKV";
            gEntryPoints->pVirtualChannelOpen(gphChannel, &gOpenHandle, name, VirtualChannelOpenEventProc);
        }
        break;
    case CHANNEL_EVENT_TERMINATED:
        releaseEntryPoints();
        releaseAllWrites();
        break;
    default:
        break;
    }
}

} // namespace

namespace jem::addin {

std::size_t PendingWrites() {
    std::lock_guard lock(gPendingMutex);
    return gPendingWrites.size();
}

TWriteCallback WriteRoutine() {
    return &WritePacketToServer;
}

} // namespace jem::addin

extern "C" __attribute__((visibility("default"))) BOOL VCAPITYPE
VirtualChannelEntry(PCHANNEL_ENTRY_POINTS pEntryPoints) {
    try {
        if (!pEntryPoints || pEntryPoints->cbSize < sizeof(CHANNEL_ENTRY_POINTS))
            return FALSE;
        releaseEntryPoints();
        gEntryPoints = static_cast<PCHANNEL_ENTRY_POINTS>(std::malloc(pEntryPoints->cbSize));
        if (!gEntryPoints)
            return FALSE;
        std::memcpy(gEntryPoints, pEntryPoints, pEntryPoints->cbSize);
        if (!gEntryPoints->pVirtualChannelInit)
            return FALSE;

        CHANNEL_DEF channel;
        std::memset(&channel, 0, sizeof channel);
        std::memcpy(channel.name, kChannelName, sizeof kChannelName);
        if (gEntryPoints->pVirtualChannelInit(&gphChannel, &channel, 1, VIRTUAL_CHANNEL_VERSION_WIN2000,
                                              VirtualChannelInitEventProc) != CHANNEL_RC_OK)
            return FALSE;
        if (channel.options != CHANNEL_OPTION_INITIALIZED)
            return FALSE;
        LoadCSocket(&WritePacketToServer);
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}
