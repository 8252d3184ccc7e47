#pragma once

#include "FreeRdpCompat.h"

#include <QByteArray>
#include <cstdint>
#include <freerdp/client/cliprdr.h>
#include <string>
#include <vector>

namespace jem::rdp {

// One entry of a clipboard format list: a standard format by number, a registered one by
// name (its number is the announcing side's own).
struct ClipboardFormat {
    uint32_t id = 0;
    std::string name;
};

// What the channel reports, called on the session's worker thread.
class ClipboardListener {
public:
    virtual ~ClipboardListener() = default;
    virtual void clipboardReady() = 0; // the server waits for the local format list
    virtual void serverFormats(std::vector<ClipboardFormat> formats) = 0;
    virtual void serverRequests(uint32_t formatId) = 0;
    virtual void serverData(bool ok, QByteArray data) = 0;
};

// The FreeRDP side of clipboard redirection: FreeRDP's cliprdr client, whose callbacks run
// on the worker, and the messages to the server, sent from any thread while the session's
// channels exist (FreeRDP queues them to its own thread).
class ClipboardChannel {
public:
    ClipboardChannel(ChannelGate& gate, ClipboardListener& listener);
    ClipboardChannel(const ClipboardChannel&) = delete;
    ClipboardChannel& operator=(const ClipboardChannel&) = delete;

    // When FreeRDP connected the clipboard channel (before it can deliver data), with the
    // channel's interface.
    void attach(CliprdrClientContext* context);

    // False when the session's channels are gone or FreeRDP refused the message.
    bool announce(const std::vector<ClipboardFormat>& formats);
    bool request(uint32_t formatId);
    bool respond(bool ok, const QByteArray& data);

private:
    static ClipboardChannel* of(CliprdrClientContext* context);
    static UINT onMonitorReady(CliprdrClientContext* context, const CLIPRDR_MONITOR_READY*);
    static UINT onServerCapabilities(CliprdrClientContext* context, const CLIPRDR_CAPABILITIES*);
    static UINT onServerFormatList(CliprdrClientContext* context, const CLIPRDR_FORMAT_LIST* list);
    static UINT onServerFormatListResponse(CliprdrClientContext* context, const CLIPRDR_FORMAT_LIST_RESPONSE*);
    static UINT onServerFormatDataRequest(CliprdrClientContext* context, const CLIPRDR_FORMAT_DATA_REQUEST* request);
    static UINT onServerFormatDataResponse(CliprdrClientContext* context,
                                           const CLIPRDR_FORMAT_DATA_RESPONSE* response);

    ChannelGate& gate_;
    ClipboardListener& listener_;
    CliprdrClientContext* context_ = nullptr;
};

} // namespace jem::rdp
