/*
 * Runs a script of SDK requests against the peer on a message channel and logs the exchange. run()
 * turns each step into packets; steps that need an answer wait in expect(), which reads through
 * receive(). Longer results are announced by one packet and then pulled chunk by chunk, while
 * seal() and overflow() push chunks the other way. The reply timeout and the flag for a PIN being
 * pulled are kept between calls.
 */
#include "ServicesDriver.h"

#include <QJsonObject>

namespace jem::termsrv {

namespace {

// Repeats the alphabet, so lost or shifted bytes show: 28 bytes end in "zab".
std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + i % 26);
    return bytes;
}

SdkPacket request(int32_t command, const std::string& text = {}) {
    SdkPacket p;
    p.command = command;
    p.setText(text);
    return p;
}

} // namespace

// A key PIN is recorded as present, with its length, and in no other form: a digest of a
// PIN of a few digits gives it away as surely as the text.
QJsonObject ServicesDriver::describe(const SdkPacket& p) const {
    QJsonObject fields{{"command", p.command},
                       {"name", CommandName(p.command)},
                       {"length", p.length},
                       {"offset", p.offset},
                       {"reserved", p.reserved}};
    // A chunk's command does not tell what it carries, so the flag from pullTransfer() marks
    // chunks that belong to a PIN.
    const bool pinChunk = pullingPin_ && (p.command == CMD_TRANSFER_CHUNK || p.command == CMD_TRANSFER_LAST);
    const std::string text = p.text();
    if (DataMayHoldPin(p.command) || pinChunk) {
        if (!text.empty())
            fields.insert("pin_length", static_cast<qint64>(text.size()));
    } else {
        fields.insert("text", QString::fromLocal8Bit(text.c_str()));
    }
    return fields;
}

void ServicesDriver::send(SdkPacket packet) {
    channel_.send(EncodePacketMessage(packet));
    log_.record("sdk_out", describe(packet));
}

// Returns the next packet that decodes, or nothing once the time is up or the channel delivers no
// message. The deadline is fixed at the start, so undecodable messages do not prolong the wait;
// they are logged and skipped.
std::optional<SdkPacket> ServicesDriver::receive(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return std::nullopt;
        const auto message =
            channel_.receive(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
        if (!message)
            return std::nullopt;
        const auto decoded = DecodePacketMessage(*message);
        if (!decoded) {
            log_.record("sdk_invalid", {{"length", static_cast<qint64>(message->size())}});
            continue;
        }
        QJsonObject fields = describe(decoded->packet);
        fields.insert("framing_ok", decoded->canonicalFraming);
        fields.insert("message_length", static_cast<qint64>(message->size()));
        log_.record("sdk_in", fields);
        return decoded->packet;
    }
}

// Waits for one of the commands. Other packets that arrive meanwhile are logged by receive() and
// then dropped, so a later expect() will not see them.
std::optional<SdkPacket> ServicesDriver::expect(std::initializer_list<int32_t> commands,
                                                std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        auto packet = receive(std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()));
        if (!packet)
            break;
        for (int32_t c : commands)
            if (packet->command == c)
                return packet;
    }
    // Only the first command of the list is logged, standing for the whole set.
    log_.record("sdk_timeout", {{"waiting_for", static_cast<int>(*commands.begin())}});
    return std::nullopt;
}

// Asks for one chunk at a time until the peer marks one as the last, then logs the joined payload.
// A missing reply or too many chunks ends in "sdk_transfer_incomplete".
void ServicesDriver::pullTransfer(const SdkPacket& announcement) {
    // Set before the first request, so that describe() already withholds the text of the first
    // chunk.
    pullingPin_ = announcement.command == CMD_PIN_RESULT;
    // Clears the flag on every way out, so chunks of later transfers are logged in full again.
    struct EndOfPull {
        bool& pulling;
        ~EndOfPull() { pulling = false; }
    } endOfPull{pullingPin_};
    std::string payload;
    // Limits the number of requests, so a peer that never sends a last chunk cannot hold the loop.
    // With chunks of 1024 bytes, an announced 2048 allows four.
    const int64_t size = announcement.length;
    // One more request than chunks: a size that is a multiple of 1024 ends with an empty last.
    for (int64_t asked = 0; asked <= size / static_cast<int64_t>(kSdkDataSize) + 1; ++asked) {
        send(request(CMD_TRANSFER_NEXT));
        const auto chunk = expect({CMD_TRANSFER_CHUNK, CMD_TRANSFER_LAST}, replyTimeout_);
        if (!chunk)
            break;
        // The length comes from the peer; clamping keeps a negative or oversized value from
        // reaching append().
        const auto n = static_cast<size_t>(std::clamp<int32_t>(chunk->length, 0, kSdkDataSize));
        payload.append(chunk->data, 0, n);
        if (chunk->command == CMD_TRANSFER_LAST) {
            const QByteArray bytes = QByteArray::fromStdString(payload);
            QJsonObject transfer{{"announced_by", CommandName(announcement.command)},
                                 {"announced_length", announcement.length},
                                 {"length", static_cast<qint64>(payload.size())},
                                 {"last_offset", chunk->offset}};
            // The payload itself is left out of the log here; other results are logged as hex and
            // in two text readings.
            if (announcement.command == CMD_PIN_RESULT) {
                transfer.insert("pin_length", static_cast<qint64>(bytes.size())); // the PIN the user typed
            } else {
                transfer.insert("hex", QString(bytes.toHex()));
                transfer.insert("text", QString::fromLocal8Bit(bytes));
                transfer.insert("utf16",
                                QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()),
                                                   bytes.size() / 2));
            }
            log_.record("sdk_transfer", transfer);
            return;
        }
    }
    log_.record("sdk_transfer_incomplete", {{"length", static_cast<qint64>(payload.size())}});
}

// Waits for the packet that announces a result and pulls its payload. A cancelled key request has
// none, so nothing is pulled then.
void ServicesDriver::awaitResult(std::initializer_list<int32_t> commands, const char* requestName) {
    const auto result = expect(commands, replyTimeout_);
    if (!result) {
        log_.record("sdk_no_result", {{"request", requestName}});
        return;
    }
    if (result->command != CMD_KEY_CANCELLED)
        pullTransfer(*result);
}

// Sends patterned data of the given size and waits for the result. With chunks of 1024 bytes, 2500
// bytes go out as 1024, 1024 and a last packet of 452. A negative size counts as 0 and sends one
// empty last packet.
void ServicesDriver::seal(int64_t size, const std::string& pin) {
    const std::string data = pattern(static_cast<size_t>(std::max<int64_t>(size, 0)));
    SdkPacket begin = request(CMD_TRANSFER_BEGIN, pin);
    // The length announces the size of the data to come, although the packet's text holds the PIN.
    begin.length = static_cast<int32_t>(data.size());
    send(begin);
    if (!expect({CMD_TRANSFER_BEGIN_ACK}, replyTimeout_))
        return;
    size_t sent = 0;
    // Strictly greater, so data that exactly fills a chunk goes out as the last packet and is not
    // followed by an empty one.
    while (data.size() - sent > kSdkDataSize) {
        SdkPacket chunk = request(CMD_TRANSFER_CHUNK);
        chunk.data = data.substr(sent, kSdkDataSize);
        chunk.length = kSdkDataSize;
        send(chunk);
        sent += kSdkDataSize;
        // The peer asks for each further chunk; without that request the step ends and no last
        // packet is sent.
        if (!expect({CMD_TRANSFER_NEXT}, replyTimeout_))
            return;
    }
    SdkPacket last = request(CMD_TRANSFER_LAST);
    last.data = data.substr(sent);
    // The data field is filled up with zeros to its full size, and length tells how many bytes
    // count.
    last.data.resize(kSdkDataSize, '\0');
    last.length = static_cast<int32_t>(data.size() - sent);
    send(last);
    awaitResult({CMD_TRANSFER_BEGIN, CMD_KEY_CANCELLED}, "seal");
}

// Announces one size and then sends the given number of full chunks without waiting for the peer
// between them, to see how many it answers.
void ServicesDriver::overflow(int64_t announced, int64_t chunks) {
    SdkPacket begin = request(CMD_TRANSFER_BEGIN);
    begin.length = static_cast<int32_t>(announced);
    send(begin);
    if (!expect({CMD_TRANSFER_BEGIN_ACK}, replyTimeout_))
        return;
    SdkPacket chunk = request(CMD_TRANSFER_CHUNK);
    chunk.data = std::string(kSdkDataSize, 'z');
    chunk.length = kSdkDataSize;
    // Encoded once and sent straight to the channel, so these chunks do not appear as "sdk_out" in
    // the log.
    const std::string message = EncodePacketMessage(chunk);
    for (int64_t i = 0; i < chunks; ++i)
        channel_.send(message);
    // The probe's reply comes after the answers to every chunk: count them up to it.
    send(request(CMD_PROBE));
    // If three requests for more arrive before the probe's reply, answered is 3. The timeout
    // applies to each reply anew, and running into it also ends the count.
    int64_t answered = 0;
    while (const auto reply = expect({CMD_TRANSFER_NEXT, CMD_PROBE_REPLY}, replyTimeout_)) {
        if (reply->command == CMD_PROBE_REPLY)
            break;
        ++answered;
    }
    log_.record("sdk_overflow", {{"announced", static_cast<qint64>(announced)},
                                 {"chunks", static_cast<qint64>(chunks)},
                                 {"answered", static_cast<qint64>(answered)}});
}

// Works through the steps in order. The stop flag is looked at between steps, so a step that is
// waiting finishes its wait first.
void ServicesDriver::run(const std::vector<Step>& steps, const std::atomic<bool>& stop) {
    for (const Step& step : steps) {
        if (stop)
            return;
        const std::string first = step.args.empty() ? std::string() : step.args[0];
        if (step.verb == "probe") {
            SdkPacket probe = request(CMD_PROBE);
            probe.reserved = 7; // a reply must carry these back unchanged
            probe.offset = 0x12345678;
            send(probe);
            expect({CMD_PROBE_REPLY}, replyTimeout_);
        } else if (step.verb == "temp-path") {
            send(request(CMD_GET_TEMP_PATH));
            awaitResult({CMD_TEMP_PATH_RESULT}, "temp-path");
        } else if (step.verb == "open-file") {
            // Sent without waiting for an answer; the script goes straight on to its next step.
            send(request(CMD_OPEN_FILE, first));
        } else if (step.verb == "open-redirected") {
            send(request(CMD_OPEN_REDIRECTED_FILE, first));
        } else if (step.verb == "print") {
            send(request(CMD_PRINT, first));
        } else if (step.verb == "ask-pin") {
            send(request(CMD_ASK_PIN));
            awaitResult({CMD_PIN_RESULT, CMD_KEY_CANCELLED}, "ask-pin");
        } else if (step.verb == "read-cert") {
            send(request(CMD_READ_CERT, first));
            awaitResult({CMD_READ_CERT_RESULT, CMD_KEY_CANCELLED}, "read-cert");
        } else if (step.verb == "cert-id") {
            send(request(CMD_CERT_ID, first));
            awaitResult({CMD_CERT_ID_RESULT, CMD_KEY_CANCELLED}, "cert-id");
        } else if (step.verb == "key-timeout") {
            send(request(CMD_KEY_TIMEOUT));
        } else if (step.verb == "seal") {
            seal(ParseNumber(first), step.args.size() > 1 ? step.args[1] : std::string());
        } else if (step.verb == "overflow") {
            overflow(ParseNumber(first), step.args.size() > 1 ? ParseNumber(step.args[1]) : 0);
        } else if (step.verb == "reset") {
            send(request(CMD_TRANSFER_RESET));
        } else if (step.verb == "next") {
            send(request(CMD_TRANSFER_NEXT));
            expect({CMD_TRANSFER_CHUNK, CMD_TRANSFER_LAST}, replyTimeout_);
        } else if (step.verb == "sleep") {
            receive(std::chrono::milliseconds(ParseNumber(first)));
        } else if (step.verb == "timeout") {
            // Holds for the waits of all later steps until another such step changes it.
            replyTimeout_ = std::chrono::milliseconds(ParseNumber(first, 10000));
        } else {
            // An unknown verb is logged with its line, and the script carries on.
            log_.record(
                "script_error",
                {{"channel", "QELSDKV"}, {"line", step.line}, {"verb", QString::fromStdString(step.verb)}});
        }
    }
    log_.record("sdk_script_done");
    // Waits in slices of half a second, so the stop flag is noticed soon even on a silent channel.
    while (!stop) // record whatever else arrives
        receive(std::chrono::milliseconds(500));
}

} // namespace jem::termsrv
