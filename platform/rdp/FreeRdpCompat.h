#pragma once

// The FreeRDP 2 headers the control uses, and the few things that differ from what the
// Windows control promises. Nothing here is seen outside platform/rdp.

#include <freerdp/addin.h>
#include <freerdp/channels/channels.h>
#include <freerdp/client/channels.h>
#include <freerdp/client/cmdline.h>
#include <freerdp/freerdp.h>
#include <freerdp/gdi/gdi.h>
#include <freerdp/primitives.h>
#include <freerdp/settings.h>
#include <freerdp/svc.h>
#include <winpr/synch.h>
#include <winpr/wtsapi.h>

#include <mutex>

namespace jem::rdp {

// On Windows a successful pVirtualChannelInit marks each channel definition initialized and
// add-ins check for it; FreeRDP 2.11 leaves the options as they were.
constexpr ULONG kChannelOptionInitialized = 0x80000000;

// FreeRDP's non-Ex write and close look the channel up in thread-local tables of the thread
// that connected, so a call from the GUI thread fails. The Ex functions take the init handle
// instead and work from any thread; they are captured from the control's own Ex channel entry.
struct ExChannelFunctions {
    PVIRTUALCHANNELWRITEEX write = nullptr;
    PVIRTUALCHANNELCLOSEEX close = nullptr;
};

// Open while FreeRDP's channel manager exists: writes from other threads take the lock and
// find it closed once the session is being torn down.
struct ChannelGate {
    std::mutex mutex;
    bool open = false;
    ExChannelFunctions ex;
};

} // namespace jem::rdp
