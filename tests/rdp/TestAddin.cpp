// A channel add-in built only for the tests: it follows the classic add-in contract the
// suite's own add-in relies on (the definition marked initialized after init, open events on
// the GUI thread) and answers the server's probe on "QELSDKV".

#include "TestAddin.h"

#include "Base64.h"
#include "SdkPacket.h"

#include <winpr/wtsapi.h>

#include <cstring>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using namespace jem::termsrv;

TestAddinState gState{};
CHANNEL_ENTRY_POINTS gEntryPoints{};
void* gInitHandle = nullptr;
DWORD gOpenHandle = 0;

bool onMainThread() {
    return syscall(SYS_gettid) == getpid();
}

void reply(const SdkPacket& request) {
    SdkPacket packet = request; // replies keep what they do not set
    packet.command = CMD_PROBE_REPLY;
    packet.length = 100;
    packet.data.assign(kSdkDataSize, '\0');
    std::memcpy(packet.data.data(), "HellWorld", 9);
    auto* text = new std::string(EncodePacketMessage(packet));
    if (gEntryPoints.pVirtualChannelWrite(gOpenHandle, text->data(), static_cast<ULONG>(text->size()), text) ==
        CHANNEL_RC_OK)
        ++gState.repliesWritten;
    else
        delete text;
}

VOID VCAPITYPE openEvent(DWORD, UINT event, LPVOID data, UINT32 length, UINT32 total, UINT32) {
    if (!onMainThread())
        ++gState.openEventsOffMainThread;
    if (event == CHANNEL_EVENT_WRITE_COMPLETE || event == CHANNEL_EVENT_WRITE_CANCELLED) {
        delete static_cast<std::string*>(data);
        ++gState.writesCompleted;
        return;
    }
    if (event != CHANNEL_EVENT_DATA_RECEIVED || length != total)
        return;
    ++gState.messagesReceived;
    const auto decoded = DecodePacketMessage(std::string(static_cast<const char*>(data), length));
    if (decoded && decoded->packet.command == CMD_PROBE)
        reply(decoded->packet);
}

VOID VCAPITYPE initEvent(LPVOID initHandle, UINT event, LPVOID, UINT) {
    if (event == CHANNEL_EVENT_CONNECTED) {
        ++gState.connectedEvents;
        char name[] = "QELSDKV";
        gState.openResult = gEntryPoints.pVirtualChannelOpen(initHandle, &gOpenHandle, name, &openEvent);
    } else if (event == CHANNEL_EVENT_TERMINATED) {
        ++gState.terminatedEvents;
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) BOOL VCAPITYPE VirtualChannelEntry(PCHANNEL_ENTRY_POINTS points) {
    ++gState.entryCalls;
    std::memcpy(&gEntryPoints, points, sizeof(CHANNEL_ENTRY_POINTS));
    CHANNEL_DEF def{};
    std::strcpy(def.name, "QELSDKV");
    gState.initResult = gEntryPoints.pVirtualChannelInit(&gInitHandle, &def, 1, VIRTUAL_CHANNEL_VERSION_WIN2000,
                                                         &initEvent);
    gState.optionsAfterInit = def.options;
    return gState.initResult == CHANNEL_RC_OK && def.options == 0x80000000;
}

extern "C" __attribute__((visibility("default"))) const TestAddinState* JemTestAddinState() {
    return &gState;
}
