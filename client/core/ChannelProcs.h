#pragma once

#include <cstdint>

// The call shapes between the client and the receivers on "CSML": the client's send
// procedure, a receiver's receive procedure and the plug-ins' entries. Plain functions, so
// the plug-in libraries can be built apart from the client. Texts are wide (UTF-16), data is
// the zero-terminated 8-bit text the control delivered.
extern "C" {
typedef void (*TChannelSendProc)(const char16_t* channel, const char16_t* data);
typedef void (*TChannelReceiveProc)(void* sender, const char16_t* channel, const char* data);
// The client's own shell handler sends through the checked form: true only when the message
// was handed to the open channel.
typedef bool (*TChannelWriteProc)(const char16_t* channel, const char16_t* data);
// libVarnix.so: keeps `send` and stores its receiver into the "A+8B" slot.
typedef void (*TVarnixEntry)(TChannelSendProc send, TChannelReceiveProc* slot);
// libDobrel.so: the same for the "P+4D" slot, with the main form's window id.
typedef void (*TDobrelEntry)(TChannelSendProc send, TChannelReceiveProc* slot, uintptr_t window);
}

// The names the plug-ins export their entries under.
#define JEM_VARNIX_ENTRY VarnixChannelEntry
#define JEM_DOBREL_ENTRY DobrelChannelEntry
