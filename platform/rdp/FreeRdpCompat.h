#pragma once

// The FreeRDP 3 headers the control uses, and what differs between the FreeRDP 3 releases it
// runs on (3.5 and newer). Nothing here is seen outside platform/rdp.

#include <freerdp/addin.h>
#include <freerdp/channels/channels.h>
#include <freerdp/client.h>
#include <freerdp/client/channels.h>
#include <freerdp/client/cmdline.h>
#include <freerdp/freerdp.h>
#include <freerdp/gdi/gdi.h>
#include <freerdp/locale/keyboard.h>
#include <freerdp/primitives.h>
#include <freerdp/settings.h>
#include <freerdp/svc.h>
#include <winpr/synch.h>
#include <winpr/wtsapi.h>

#include <mutex>

namespace jem::rdp {

// Open while FreeRDP's channel manager exists: writes from other threads take the lock and
// find it closed once the session is being torn down.
struct ChannelGate {
    std::mutex mutex;
    bool open = false;
};

// The local keyboard as FreeRDP knows it: its layout (on an X display from the X server's
// keyboard description, else `fallback`) and the scancode of each X11 keycode. FreeRDP 3.11
// deprecated these ("implement yourself in client") but every 3.x release still has them, and
// their table knows more keys than WinPR's keycode tables (the Japanese and Korean input keys,
// AltGr as ISO_Level3_Shift). Used from the GUI thread only.
inline DWORD DetectKeyboardLayout(DWORD fallback) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return freerdp_keyboard_init(fallback);
#pragma GCC diagnostic pop
}

inline DWORD ScancodeOfX11Keycode(DWORD keycode) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return freerdp_keyboard_get_rdp_scancode_from_x11_keycode(keycode);
#pragma GCC diagnostic pop
}

// FreeRDP's reconnection loop (client_auto_reconnect_ex) calls RetryDialog before each attempt.
// Up to 3.17 it ignores the callback's result and pauses 0.5 s after a failed attempt; from 3.18
// on the result is the pause in milliseconds and a negative one ends the loop. The control's
// callback makes its own pause before an attempt and answers with no pause, or with this value
// when no attempt is to be made; for the releases that ignore it, the control also marks the
// connection as cancelled, which makes freerdp_reconnect and the loop stop at once.
constexpr SSIZE_T kRetryNoMore = -1;

} // namespace jem::rdp
