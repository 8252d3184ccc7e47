#pragma once

// xrdp's channel API (libxrdpapi, installed by the xrdp package without its header): the
// documented functions a program of an xrdp session uses to open the client's static channels
// through the session's channel server.
extern "C" {

constexpr unsigned int kWtsCurrentSession = 0xffffffff;
constexpr unsigned int kWtsChannelOptionStatic = 0;

enum XrdpVirtualClass { XrdpVirtualClientData, XrdpVirtualFileHandle };

void* WTSVirtualChannelOpenEx(unsigned int sessionId, const char* virtualName, unsigned int flags);
int WTSVirtualChannelWrite(void* channel, const char* buffer, unsigned int length, unsigned int* written);
int WTSVirtualChannelRead(void* channel, unsigned int timeoutMs, char* buffer, unsigned int bufferSize,
                          unsigned int* read);
int WTSVirtualChannelClose(void* channel);
int WTSVirtualChannelQuery(void* channel, XrdpVirtualClass what, void** buffer, unsigned int* returned);
void WTSFreeMemory(void* memory);
}
