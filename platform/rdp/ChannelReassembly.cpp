/*
 * Collects chunks in pending_ between a first and a last flag; receiving_ tells whether chunks
 * belong to a message being kept, and takeDropped() hands over the count of losses and resets it.
 */
#include "ChannelReassembly.h"

#include "FreeRdpCompat.h"

namespace jem::rdp {

void ChannelReassembly::clear() {
    pending_ = QByteArray();
    receiving_ = false;
}

void ChannelReassembly::drop() {
    if (receiving_ || !pending_.isEmpty())
        ++dropped_;
    clear();
}

int ChannelReassembly::takeDropped() {
    const int dropped = dropped_;
    dropped_ = 0;
    return dropped;
}

std::optional<QByteArray> ChannelReassembly::add(const char* data, std::uint32_t dataLength,
                                                 std::uint32_t totalLength, std::uint32_t flags) {
    if (flags & CHANNEL_FLAG_FIRST) {
        // An unfinished earlier message is discarded here without being counted as dropped.
        clear();
        if (totalLength > max_) {
            ++dropped_;
            return std::nullopt;
        }
        receiving_ = true;
        pending_.reserve(static_cast<qsizetype>(totalLength));
    }
    if (!receiving_)
        return std::nullopt; // the rest of a dropped message
    // The sum is taken in 64 bits so it cannot wrap. With 6 bytes held and 10 announced, a chunk
    // of 5 makes 11 and drops the message.
    if (!data || dataLength > totalLength || totalLength > max_ ||
        static_cast<std::uint64_t>(pending_.size()) + dataLength > totalLength) {
        drop();
        return std::nullopt;
    }
    pending_.append(data, static_cast<qsizetype>(dataLength));
    if (!(flags & CHANNEL_FLAG_LAST))
        return std::nullopt;
    QByteArray message;
    message.swap(pending_);
    receiving_ = false;
    return message;
}

} // namespace jem::rdp
