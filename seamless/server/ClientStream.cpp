#include "ClientStream.h"

#include "Encoding.h"

namespace jem::seamless {

namespace {

constexpr std::string_view kTag = "P+4D";
constexpr size_t kMaxPending = 1 << 20;

// The record size of each client message type of version 1.
size_t recordSize(uint8_t type) {
    switch (static_cast<MessageType>(type)) {
    case MessageType::ClientHello:
        return 5;
    case MessageType::Activate:
    case MessageType::Close:
        return 9;
    case MessageType::SetState:
        return 10;
    case MessageType::MoveResize:
        return 25;
    default:
        return 0;
    }
}

} // namespace

void ClientStream::append(std::string_view bytes) {
    pending_.append(bytes);
    if (pending_.size() > kMaxPending) // a stream that never makes sense is not kept
        pending_.erase(0, pending_.size() - kMaxPending);
}

std::optional<Message> ClientStream::next() {
    while (true) {
        const size_t start = pending_.find(kTag);
        if (start == std::string::npos) {
            // Keep a tail that may be the beginning of a tag.
            if (pending_.size() > kTag.size())
                pending_.erase(0, pending_.size() - (kTag.size() - 1));
            return std::nullopt;
        }
        pending_.erase(0, start);
        if (pending_.size() < 8)
            return std::nullopt;
        const std::string head = Base64DecodeText(std::string_view(pending_).substr(0, 8));
        const size_t size = head.size() >= 5 && static_cast<uint8_t>(head[3]) == kVersion
                                ? recordSize(static_cast<uint8_t>(head[4]))
                                : 0;
        if (size == 0) {
            pending_.erase(0, kTag.size()); // not measurable: look for the next message
            continue;
        }
        const size_t textSize = (size + 2) / 3 * 4;
        // A message cut short is followed by the next one's tag: take that one instead. (A
        // whole message holds the tag only if its own bytes spell the header; none of ours do.)
        const size_t inner = pending_.find(kTag, 4);
        if (inner != std::string::npos && inner < textSize && inner % 4 == 0) {
            pending_.erase(0, inner);
            continue;
        }
        if (pending_.size() < textSize)
            return std::nullopt;
        const Decoded decoded = DecodeMessage(std::string_view(pending_).substr(0, textSize));
        pending_.erase(0, textSize);
        if (decoded.status == DecodeStatus::Ok)
            return decoded.message;
    }
}

} // namespace jem::seamless
