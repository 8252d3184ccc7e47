/*
 * Plays the server end of the clipboard channel on FreeRDP's cliprdr server context. The context
 * calls static callbacks, which find their object through its custom pointer and lock its mutex
 * before touching shared state. A format list from the client fills a queue, and each data
 * response is recorded and triggers the next request; once the queue is empty, the server may
 * announce its own formats. Requests from the client are answered from the fixed content. An
 * optional thread adds timed requests and announcements under the same mutex.
 */
#include "ServerClipboard.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QJsonArray>

#include <freerdp/server/cliprdr.h>

#include <algorithm>
#include <cassert>

namespace jem::termsrv {

namespace {

constexpr uint32_t kText = 1, kDib = 8, kUnicodeText = 13, kDibV5 = 17;
constexpr uint32_t kServerHtml = 0xC0A0; // this server's number for "HTML Format"
constexpr char kHtmlName[] = "HTML Format";
constexpr size_t kFileHeaderSize = 14;

// The number for HTML is chosen by whichever side announces it, so the caller passes the one that
// applies: kServerHtml for the client's requests, clientHtmlId_ for data that arrives.
QString formatName(uint32_t id, uint32_t htmlId) {
    switch (id) {
    case kUnicodeText: return "text";
    case kText: return "ansi-text";
    case kDib: return "dib";
    case kDibV5: return "dibv5";
    default: return id == htmlId ? "html" : QString::number(id);
    }
}

// A DIB as Qt's BMP writer makes it: the file without its 14-byte file header.
QByteArray dibOf(const QImage& image) {
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bmp.mid(kFileHeaderSize);
}

// Reads four bytes, lowest first: 28 00 00 00 gives 40. The casts to uint8_t stop a signed char
// from spreading its sign bit, and the last one to uint32_t keeps the shift by 24 out of signed
// int. The caller must make sure that four bytes exist at this position.
uint32_t le32(const QByteArray& d, int at) {
    return static_cast<uint8_t>(d[at]) | static_cast<uint8_t>(d[at + 1]) << 8 | static_cast<uint8_t>(d[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(d[at + 3])) << 24;
}

// Qt's BMP reader needs the file header in front of a DIB; the pixels start after the
// header, the three masks of a short BI_BITFIELDS header, and the palette.
QImage imageOfDib(const QByteArray& dib) {
    // 40 bytes are the short header, and they cover every field read below; the last one ends at
    // byte 35.
    if (dib.size() < 40)
        return {};
    const uint32_t headerSize = le32(dib, 0);
    const uint32_t bits = static_cast<uint8_t>(dib[14]) | static_cast<uint8_t>(dib[15]) << 8;
    const uint32_t compression = le32(dib, 16);
    uint32_t colours = le32(dib, 32);
    // A count of zero means a full palette when there are at most 8 bits per pixel: 8 bits give
    // 256 entries.
    if (bits <= 8 && colours == 0)
        colours = 1u << bits;
    // With a 40-byte header, 24-bit pixels without a palette start at 14 + 40 = 54, 32-bit ones
    // with masks at 66, and 8-bit ones with a full palette at 14 + 40 + 1024 = 1078.
    const uint32_t offset = kFileHeaderSize + headerSize + (compression == 3 && headerSize == 40 ? 12 : 0) + colours * 4;
    QByteArray file("BM");
    const uint32_t size = kFileHeaderSize + static_cast<uint32_t>(dib.size());
    // "BM" and these three little-endian values make up the 14 bytes; the zero in the middle fills
    // the reserved fields.
    for (const uint32_t v : {size, 0u, offset})
        for (int i = 0; i < 4; ++i)
            file.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    return QImage::fromData(file + dib, "BMP");
}

// The hash of the picture's colours, row by row without padding; the tests compute the same.
QString pixelHash(const QImage& image) {
    // RGB32 sets the fourth byte of each pixel to 0xFF, so whatever a bitmap carries in its alpha
    // byte stays out of the hash.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (int y = 0; y < rgb.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 4));
    return hash.result().toHex();
}

// "HTML Format" with eight-digit offsets, as Windows programs write it.
QByteArray htmlFormatOf(const QString& fragment) {
    const QByteArray head = "<html><body><!--StartFragment-->";
    const QByteArray tail = "<!--EndFragment--></body></html>";
    const QByteArray body = fragment.toUtf8();
    const QByteArray layout = "Version:0.9\r\nStartHTML:%1\r\nEndHTML:%2\r\nStartFragment:%3\r\nEndFragment:%4\r\n";
    const int headerSize = QString::fromLatin1(layout).arg("00000000", "00000000", "00000000", "00000000").size();
    auto num = [](qsizetype v) { return QString("%1").arg(v, 8, 10, QChar('0')); };
    // Offsets count bytes from the start of the header, which is why the fragment is turned into
    // UTF-8 first. For "<b>x</b>" the fragment runs from 97 + 32 = 129 to 137, and the HTML ends
    // at 137 + 32 = 169. The closing zero byte lies beyond that end.
    const qsizetype startFragment = headerSize + head.size();
    const qsizetype endFragment = startFragment + body.size();
    const qsizetype endHtml = endFragment + tail.size();
    return QString::fromLatin1(layout).arg(num(headerSize), num(endHtml), num(startFragment), num(endFragment)).toLatin1() +
           head + body + tail + QByteArray(1, '\0');
}

// Cuts the fragment out by the byte offsets in the header, without parsing the HTML.
QString htmlFragmentOf(const QByteArray& data) {
    auto value = [&](const QByteArray& key) {
        const qsizetype at = data.indexOf(key);
        return at < 0 ? -1 : data.mid(at + key.size(), data.indexOf('\r', at) - at - key.size()).toLongLong();
    };
    // The colon in each key matters: the markers "<!--StartFragment-->" and "<!--EndFragment-->"
    // have none, so they are not taken for header fields.
    const qsizetype start = value("StartFragment:"), end = value("EndFragment:");
    // The offsets come from the client. A missing one reads as -1, and ranges that are reversed or
    // run past the data give an empty result.
    if (start < 0 || end < start || end > data.size())
        return {};
    return QString::fromUtf8(data.mid(start, end - start));
}

} // namespace

// Static functions, because the context stores plain function pointers; the class names this
// struct as a friend so that they can reach its private state.
struct ServerClipboardCallbacks {
    static UINT clientCapabilities(CliprdrServerContext*, const CLIPRDR_CAPABILITIES*) { return CHANNEL_RC_OK; }

    // Accepts the list first, then queues the known formats for fetching. Text goes before HTML,
    // then DIB, then DIBV5, whatever order the client used; other formats are only logged.
    static UINT clientFormatList(CliprdrServerContext* context, const CLIPRDR_FORMAT_LIST* list) {
        assert(list);
        ServerClipboard* self = ServerClipboard::of(context);
        std::lock_guard lock(self->mutex_);
        CLIPRDR_FORMAT_LIST_RESPONSE response{};
        response.common.msgType = CB_FORMAT_LIST_RESPONSE;
        response.common.msgFlags = CB_RESPONSE_OK;
        context->ServerFormatListResponse(context, &response);
        QJsonArray names;
        // A new list replaces what was still queued from the previous one, since those formats
        // belong to an older clipboard.
        self->toFetch_.clear();
        uint32_t unicode = 0, html = 0, dib = 0, dibV5 = 0;
        for (UINT32 i = 0; i < list->numFormats; ++i) {
            const CLIPRDR_FORMAT& f = list->formats[i];
            // HTML has no fixed number, so it is recognised by name, and the client's number for
            // it is kept for the request and for the answer.
            const bool isHtml = f.formatName && std::string(f.formatName) == kHtmlName;
            names.append(isHtml ? QString(kHtmlName) : QString::number(f.formatId));
            if (isHtml)
                html = f.formatId;
            else if (f.formatId == kUnicodeText)
                unicode = f.formatId;
            else if (f.formatId == kDib)
                dib = f.formatId;
            else if (f.formatId == kDibV5)
                dibV5 = f.formatId;
        }
        self->clientHtmlId_ = html;
        for (const uint32_t id : {unicode, html, dib, dibV5})
            if (id)
                self->toFetch_.push_back(id);
        self->log_.record("clipboard_formats", {{"connection", self->connection_}, {"formats", names}});
        // With a request still in flight nothing is sent here; its response calls fetchNext(),
        // which goes on with the new queue.
        if (!self->fetching_)
            self->fetchNext();
        return CHANNEL_RC_OK;
    }

    static UINT clientFormatListResponse(CliprdrServerContext*, const CLIPRDR_FORMAT_LIST_RESPONSE*) {
        return CHANNEL_RC_OK;
    }

    static UINT clientFormatDataRequest(CliprdrServerContext* context, const CLIPRDR_FORMAT_DATA_REQUEST* request) {
        assert(request);
        ServerClipboard* self = ServerClipboard::of(context);
        std::lock_guard lock(self->mutex_);
        if (self->content_.announceInRequest)
            self->announce("in_request"); // the answer then goes out after a new format list
        // The response below only points into this array, so it has to live until the send call
        // returns.
        const QByteArray data = self->dataFor(request->requestedFormatId);
        self->log_.record("clipboard_request", {{"format", formatName(request->requestedFormatId, kServerHtml)},
                                                {"length", data.size()}});
        CLIPRDR_FORMAT_DATA_RESPONSE response{};
        response.common.msgType = CB_FORMAT_DATA_RESPONSE;
        // No data is reported as a failure, which covers both unknown and deliberately unserved
        // formats.
        response.common.msgFlags = data.isEmpty() ? CB_RESPONSE_FAIL : CB_RESPONSE_OK;
        response.common.dataLen = static_cast<UINT32>(data.size());
        response.requestedFormatData = reinterpret_cast<const BYTE*>(data.constData());
        return context->ServerFormatDataResponse(context, &response);
    }

    static UINT clientFormatDataResponse(CliprdrServerContext* context, const CLIPRDR_FORMAT_DATA_RESPONSE* response) {
        assert(response);
        ServerClipboard* self = ServerClipboard::of(context);
        std::lock_guard lock(self->mutex_);
        // The response does not say which format it carries, so the remembered request tells. It
        // is cleared before fetchNext(), which may set it to the next format.
        const uint32_t format = self->fetching_;
        self->fetching_ = 0;
        if (response->common.msgFlags & CB_RESPONSE_OK)
            self->recordArrival(format, QByteArray(reinterpret_cast<const char*>(response->requestedFormatData),
                                                   static_cast<qsizetype>(response->common.dataLen)));
        else
            self->log_.record("clipboard_data_failed", {{"format", formatName(format, self->clientHtmlId_)}});
        // A failed format does not end the round; the rest of the queue is still fetched.
        self->fetchNext();
        return CHANNEL_RC_OK;
    }
};

// Only prepares the context; nothing runs until start(). If the context could not be made, the
// object stays inert and start() returns false.
ServerClipboard::ServerClipboard(void* vcm, ClipboardContent content, EventLog& log, int connection)
    : context_(cliprdr_server_context_new(vcm)), content_(std::move(content)), log_(log), connection_(connection) {
    if (!context_)
        return;
    // The callbacks get only the context, and of() reads the object back from here, so this must
    // be set before the channel starts.
    context_->custom = this;
    // Long format names; no file streams, no locking.
    context_->useLongFormatNames = TRUE;
    context_->streamFileClipEnabled = FALSE;
    context_->fileClipNoFilePaths = FALSE;
    context_->canLockClipData = FALSE;
    context_->autoInitializationSequence = TRUE; // capabilities and "monitor ready" on start
    context_->ClientCapabilities = &ServerClipboardCallbacks::clientCapabilities;
    context_->ClientFormatList = &ServerClipboardCallbacks::clientFormatList;
    context_->ClientFormatListResponse = &ServerClipboardCallbacks::clientFormatListResponse;
    context_->ClientFormatDataRequest = &ServerClipboardCallbacks::clientFormatDataRequest;
    context_->ClientFormatDataResponse = &ServerClipboardCallbacks::clientFormatDataResponse;
}

// The poller goes first because it uses the context. The flag is set under the mutex so that the
// wait cannot miss it, and the lock is released before join() because the poller needs it to leave
// its wait.
ServerClipboard::~ServerClipboard() {
    if (poller_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        stopPolling_.notify_all();
        poller_.join();
    }
    if (context_) {
        if (started_)
            context_->Stop(context_);
        cliprdr_server_context_free(context_);
    }
}

// The poller starts only on a running channel and only if at least one period is above zero.
bool ServerClipboard::start() {
    started_ = context_ && context_->Start(context_) == CHANNEL_RC_OK;
    if (started_ && (content_.poll.count() > 0 || content_.push.count() > 0))
        poller_ = std::thread([this] { pollAndPush(); });
    return started_;
}

ServerClipboard* ServerClipboard::of(CliprdrServerContext* context) {
    assert(context && context->custom);
    return static_cast<ServerClipboard*>(context->custom);
}

// Must be called with mutex_ held. A first list with text and HTML leads to a request for text,
// its response to one for HTML, and that response finds the queue empty and announces the server's
// clipboard as "first".
void ServerClipboard::fetchNext() {
    if (toFetch_.empty()) {
        // The first format list of the client is answered with the server's own clipboard.
        if (!announced_ || content_.announceAlways) {
            const char* why = announced_ ? "always" : "first";
            // Set even if announce() then sends nothing for lack of content, so "first" happens
            // once per object.
            announced_ = true;
            announce(why);
        }
        return;
    }
    const uint32_t next = toFetch_.front();
    toFetch_.pop_front();
    request(next);
}

void ServerClipboard::request(uint32_t formatId) {
    // Marks the request as in flight until the response handler clears it. The caller holds
    // mutex_, so the response cannot be handled halfway through.
    fetching_ = formatId;
    CLIPRDR_FORMAT_DATA_REQUEST request{};
    request.common.msgType = CB_FORMAT_DATA_REQUEST;
    request.common.dataLen = 4; // FreeRDP sizes the message by it
    request.requestedFormatId = formatId;
    context_->lastRequestedFormatId = formatId;
    context_->ServerFormatDataRequest(context_, &request);
}

// Sleeps until the nearer deadline or until told to stop. The lock is released while waiting and
// held for the work. With a poll of 300 ms and a push of 500 ms it wakes at about 300, 500, 600,
// 900 and 1000 ms.
void ServerClipboard::pollAndPush() {
    using Clock = std::chrono::steady_clock;
    // Stands in for a period of zero, so that std::min picks the other deadline.
    const auto never = Clock::time_point::max();
    auto nextPoll = content_.poll.count() > 0 ? Clock::now() + content_.poll : never;
    auto nextPush = content_.push.count() > 0 ? Clock::now() + content_.push : never;
    std::unique_lock lock(mutex_);
    while (!stopPolling_.wait_until(lock, std::min(nextPoll, nextPush), [this] { return stopping_; })) {
        const auto now = Clock::now();
        if (now >= nextPush) {
            announce("push");
            // Counts from the old deadline, not from now, so a late wake-up does not shift the
            // rhythm.
            nextPush += content_.push;
        }
        if (now >= nextPoll) {
            // Moves on even if a fetch is in flight; that poll is then dropped, not made up for
            // later.
            nextPoll += content_.poll;
            // One request in flight at a time: a fetch of the client's own list goes first.
            if (!fetching_) {
                log_.record("clipboard_poll", {{"connection", connection_}});
                request(kUnicodeText);
            }
        }
    }
}

// Must be called with mutex_ held. Unserved formats are listed only beside real content: without
// text, HTML or image nothing is sent.
void ServerClipboard::announce(const char* why) {
    if (content_.empty())
        return;
    std::vector<CLIPRDR_FORMAT> formats;
    if (!content_.text.isEmpty())
        formats.push_back({kUnicodeText, nullptr});
    if (!content_.html.isEmpty())
        formats.push_back({kServerHtml, const_cast<char*>(kHtmlName)});
    if (!content_.image.isNull())
        formats.push_back({kDib, nullptr});
    for (const uint32_t id : content_.unserved)
        formats.push_back({id, nullptr});
    CLIPRDR_FORMAT_LIST list{};
    list.common.msgType = CB_FORMAT_LIST;
    list.numFormats = static_cast<UINT32>(formats.size());
    list.formats = formats.data();
    context_->ServerFormatList(context_, &list);
    log_.record("clipboard_announced",
                {{"connection", connection_}, {"formats", static_cast<int>(formats.size())}, {"why", why}});
}

QByteArray ServerClipboard::dataFor(uint32_t formatId) const {
    // Checked first, so a format named as unserved fails even if the content could supply it.
    if (std::find(content_.unserved.begin(), content_.unserved.end(), formatId) != content_.unserved.end())
        return {};
    // UTF-16 takes two bytes per unit plus a two-byte terminator: "Hi" becomes 6 bytes.
    if (formatId == kUnicodeText && !content_.text.isEmpty())
        return QByteArray(reinterpret_cast<const char*>(content_.text.utf16()), content_.text.size() * 2) +
               QByteArray(2, '\0');
    if (formatId == kServerHtml && !content_.html.isEmpty())
        return htmlFormatOf(content_.html);
    if (formatId == kDib && !content_.image.isNull())
        return dibOf(content_.image);
    return {};
}

void ServerClipboard::recordArrival(uint32_t formatId, const QByteArray& data) {
    QJsonObject fields{{"connection", connection_},
                       {"format", formatName(formatId, clientHtmlId_)},
                       {"length", data.size()}};
    if (formatId == kUnicodeText) {
        // Halving the byte count drops an odd last byte; the text is then cut at its first zero,
        // so the terminator and anything after it are not recorded.
        QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), data.size() / 2);
        fields.insert("text", text.left(text.indexOf(QChar(0)) < 0 ? text.size() : text.indexOf(QChar(0))));
    } else if (formatId == kDib || formatId == kDibV5) {
        // A bitmap that cannot be read is recorded with width and height 0 and an empty hash.
        const QImage image = imageOfDib(data);
        fields.insert("width", image.width());
        fields.insert("height", image.height());
        fields.insert("pixels", image.isNull() ? QString() : pixelHash(image));
    } else if (formatId == clientHtmlId_) {
        fields.insert("html", htmlFragmentOf(data));
    }
    log_.record("clipboard_data", fields);
}

} // namespace jem::termsrv
