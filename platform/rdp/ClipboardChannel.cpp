/*
 * Turns FreeRDP's C callbacks into ClipboardListener calls, and the local side's calls into
 * cliprdr messages. For incoming messages, a static callback finds its object through the
 * context's custom pointer, copies what the message holds and passes it to the listener. Outgoing
 * messages are built on the stack and sent while the gate's mutex is held, after a check that the
 * gate is open and a context is known. Until attach has run, announce, request and respond return
 * false.
 */
#include "ClipboardChannel.h"

#include <freerdp/client/cliprdr.h>

#include <cassert>

namespace jem::rdp {

ClipboardChannel::ClipboardChannel(ChannelGate& gate, ClipboardListener& listener)
    : gate_(gate), listener_(listener) {}

void ClipboardChannel::attach(CliprdrClientContext* context) {
    assert(context);
    // FreeRDP's channel refuses the server's messages while `custom` is unset.
    context->custom = this;
    context->MonitorReady = &onMonitorReady;
    context->ServerCapabilities = &onServerCapabilities;
    context->ServerFormatList = &onServerFormatList;
    context->ServerFormatListResponse = &onServerFormatListResponse;
    context->ServerFormatDataRequest = &onServerFormatDataRequest;
    context->ServerFormatDataResponse = &onServerFormatDataResponse;
    // The senders read context_ under this same mutex, possibly on other threads, so it is
    // published under it too, and last, once the callbacks are in place.
    std::lock_guard lock(gate_.mutex);
    context_ = context;
}

ClipboardChannel* ClipboardChannel::of(CliprdrClientContext* context) {
    assert(context && context->custom);
    return static_cast<ClipboardChannel*>(context->custom);
}

// The capabilities go out before the listener hears that the server is ready, because the listener
// may answer with a format list that relies on them. When sending them fails, the error goes back
// to FreeRDP and clipboardReady is not called.
UINT ClipboardChannel::onMonitorReady(CliprdrClientContext* context, const CLIPRDR_MONITOR_READY*) {
    // Long format names (the HTML format is named); no file streams, no clipboard locking.
    CLIPRDR_GENERAL_CAPABILITY_SET general{};
    general.capabilitySetType = CB_CAPSTYPE_GENERAL;
    general.capabilitySetLength = CB_CAPSTYPE_GENERAL_LEN;
    general.version = CB_CAPS_VERSION_2;
    general.generalFlags = CB_USE_LONG_FORMAT_NAMES;
    CLIPRDR_CAPABILITIES caps{};
    caps.common.msgType = CB_CLIP_CAPS;
    caps.cCapabilitiesSets = 1;
    // The general set starts with the same type and length fields as the generic set, so the one
    // structure can stand as an array of one, matching the count above.
    caps.capabilitySets = reinterpret_cast<CLIPRDR_CAPABILITY_SET*>(&general);
    const UINT rc = context->ClientCapabilities(context, &caps);
    if (rc != CHANNEL_RC_OK)
        return rc;
    of(context)->listener_.clipboardReady();
    return CHANNEL_RC_OK;
}

UINT ClipboardChannel::onServerCapabilities(CliprdrClientContext*, const CLIPRDR_CAPABILITIES*) {
    return CHANNEL_RC_OK; // FreeRDP keeps the server's flags itself
}

// Copies the list into owned strings, acknowledges it, then reports it. The acknowledgement is OK
// whatever the listener makes of the formats, and the listener is told even when sending it
// failed; that failure is only returned to FreeRDP.
UINT ClipboardChannel::onServerFormatList(CliprdrClientContext* context, const CLIPRDR_FORMAT_LIST* list) {
    assert(list);
    std::vector<ClipboardFormat> formats;
    for (UINT32 i = 0; i < list->numFormats; ++i) {
        const CLIPRDR_FORMAT& f = list->formats[i];
        // A format without a name arrives as a null pointer, which std::string must not be built
        // from, so it becomes an empty name.
        formats.push_back({f.formatId, f.formatName ? f.formatName : ""});
    }
    CLIPRDR_FORMAT_LIST_RESPONSE response{};
    response.common.msgType = CB_FORMAT_LIST_RESPONSE;
    response.common.msgFlags = CB_RESPONSE_OK;
    const UINT rc = context->ClientFormatListResponse(context, &response);
    of(context)->listener_.serverFormats(std::move(formats));
    return rc;
}

UINT ClipboardChannel::onServerFormatListResponse(CliprdrClientContext*,
                                                  const CLIPRDR_FORMAT_LIST_RESPONSE*) {
    return CHANNEL_RC_OK;
}

UINT ClipboardChannel::onServerFormatDataRequest(CliprdrClientContext* context,
                                                 const CLIPRDR_FORMAT_DATA_REQUEST* request) {
    assert(request);
    // Only passes the id on: the listener returns nothing here, and the answer goes out separately
    // through respond.
    of(context)->listener_.serverRequests(request->requestedFormatId);
    return CHANNEL_RC_OK;
}

UINT ClipboardChannel::onServerFormatDataResponse(CliprdrClientContext* context,
                                                  const CLIPRDR_FORMAT_DATA_RESPONSE* response) {
    assert(response);
    const bool ok = (response->common.msgFlags & CB_RESPONSE_OK) != 0;
    // The data lives in FreeRDP's receive buffer only during this call.
    QByteArray data;
    // A failed response, or one without a buffer, leaves the array empty. The listener gets ok
    // separately, so it can tell a refusal from a successful but empty answer.
    if (ok && response->requestedFormatData)
        data = QByteArray(reinterpret_cast<const char*>(response->requestedFormatData),
                          static_cast<qsizetype>(response->common.dataLen));
    of(context)->listener_.serverData(ok, std::move(data));
    return CHANNEL_RC_OK;
}

bool ClipboardChannel::announce(const std::vector<ClipboardFormat>& formats) {
    std::vector<CLIPRDR_FORMAT> entries(formats.size());
    for (size_t i = 0; i < formats.size(); ++i) {
        entries[i].formatId = formats[i].id;
        // The entries borrow the strings in formats, which outlive the call. The cast only
        // satisfies the C structure's non-const pointer; an unnamed format goes out as null, the
        // reverse of what onServerFormatList does.
        entries[i].formatName =
            formats[i].name.empty() ? nullptr : const_cast<char*>(formats[i].name.c_str());
    }
    CLIPRDR_FORMAT_LIST list{};
    list.common.msgType = CB_FORMAT_LIST;
    list.numFormats = static_cast<UINT32>(entries.size());
    list.formats = entries.data();
    std::lock_guard lock(gate_.mutex);
    return gate_.open && context_ && context_->ClientFormatList(context_, &list) == CHANNEL_RC_OK;
}

bool ClipboardChannel::request(uint32_t formatId) {
    CLIPRDR_FORMAT_DATA_REQUEST request{};
    request.common.msgType = CB_FORMAT_DATA_REQUEST;
    // The body is a single 32-bit format id, hence four bytes.
    request.common.dataLen = 4;
    request.requestedFormatId = formatId;
    std::lock_guard lock(gate_.mutex);
    if (!gate_.open || !context_)
        return false;
    // Recorded before the request is sent, so it is already in place when the answer arrives on
    // another thread.
    context_->lastRequestedFormatId = formatId;
    return context_->ClientFormatDataRequest(context_, &request) == CHANNEL_RC_OK;
}

// With ok false the data argument is ignored: the message carries the failure flag, length 0 and
// no pointer. Otherwise it points straight into the array's bytes, without a copy made here.
bool ClipboardChannel::respond(bool ok, const QByteArray& data) {
    CLIPRDR_FORMAT_DATA_RESPONSE response{};
    response.common.msgType = CB_FORMAT_DATA_RESPONSE;
    response.common.msgFlags = ok ? CB_RESPONSE_OK : CB_RESPONSE_FAIL;
    response.common.dataLen = ok ? static_cast<UINT32>(data.size()) : 0;
    response.requestedFormatData = ok ? reinterpret_cast<const BYTE*>(data.constData()) : nullptr;
    std::lock_guard lock(gate_.mutex);
    return gate_.open && context_ && context_->ClientFormatDataResponse(context_, &response) == CHANNEL_RC_OK;
}

} // namespace jem::rdp
