#pragma once

#include <QByteArray>
#include <cstdint>
#include <optional>

namespace jem::rdp {

// Puts the chunks of one static channel back into whole messages. The server announces each
// message's size in every chunk; a message announced above the bound, or whose chunks outgrow
// the size it announced, is dropped (up to the next first chunk), so a server can make the
// client keep no more than the bound.
class ChannelReassembly {
public:
    static constexpr std::uint32_t kDefaultMaxMessage = 8 * 1024 * 1024;

    explicit ChannelReassembly(std::uint32_t maxMessage = kDefaultMaxMessage) : max_(maxMessage) {}

    // One chunk with FreeRDP's arguments; the whole message when this chunk completed it.
    std::optional<QByteArray> add(const char* data, std::uint32_t dataLength, std::uint32_t totalLength,
                                  std::uint32_t flags);
    void clear();
    // Bytes held for the message being received (for tests).
    qsizetype capacity() const { return pending_.capacity(); }
    // Messages dropped since the last call.
    int takeDropped();

private:
    void drop();

    std::uint32_t max_;
    QByteArray pending_;
    bool receiving_ = false;
    int dropped_ = 0;
};

} // namespace jem::rdp
