/*
 * Turns protocol messages into binary records and back, with Base64 text around them. Encoding
 * goes from EncodeMessage() to EncodeRecord(), where std::visit picks the writeFields() overload
 * for the type; decoding goes from DecodeMessage() through DecodeRecord() to readFields(). Both
 * sides must handle the same fields in the same order, because a record carries no field names.
 * The writers bound only titles and window lists; the reading side checks ids, rects, states and
 * lengths, and gives no message when a rule is broken.
 */
#include "SeamlessMessages.h"

#include "Encoding.h"

#include <cstring>
#include <unordered_set>

namespace jem::seamless {

namespace {

// Appends numbers with the low byte first: u16(0x1234) adds 0x34, then 0x12. Bits above a field's
// width are dropped, so counts must be bounded before they are written.
class Writer {
public:
    void u8(uint32_t v) { out_ += static_cast<char>(v & 0xFF); }
    void u16(uint32_t v) {
        u8(v);
        u8(v >> 8);
    }
    void u32(uint32_t v) {
        u16(v);
        u16(v >> 16);
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void bytes(std::string_view b) { out_ += b; }
    std::string take() { return std::move(out_); }

private:
    std::string out_;
};

// Reads fields; any read past the end marks the record as short.
class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}
    uint32_t u8() { return take(1) ? static_cast<uint8_t>(in_[pos_ - 1]) : 0; }
    uint32_t u16() {
        // Read in a statement of its own: C++ leaves open which operand of | runs first, so in one
        // expression the bytes could change places.
        const uint32_t low = u8();
        return low | (u8() << 8);
    }
    uint32_t u32() {
        const uint32_t low = u16();
        return low | (u16() << 16);
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    std::string_view bytes(size_t n) { return take(n) ? in_.substr(pos_ - n, n) : std::string_view{}; }
    size_t left() const { return in_.size() - pos_; }
    // Every field was there and nothing follows them.
    bool exact() const { return ok_ && pos_ == in_.size(); }

private:
    // After one failed read all later ones fail too and give 0 or an empty view, so readFields()
    // can read several fields in a row and leave the check to exact(). Comparing n with what is
    // left avoids an overflow in pos_ + n.
    bool take(size_t n) {
        if (!ok_ || in_.size() - pos_ < n) {
            ok_ = false;
            return false;
        }
        pos_ += n;
        return true;
    }
    std::string_view in_;
    size_t pos_ = 0;
    bool ok_ = true;
};

bool validCoordinate(int32_t v) {
    return v >= -kMaxCoordinate && v <= kMaxCoordinate;
}

bool validRect(const Rect& r) {
    return validCoordinate(r.x) && validCoordinate(r.y) && r.width > 0 && r.width <= kMaxCoordinate &&
           r.height > 0 && r.height <= kMaxCoordinate;
}

// Accepts 0 up to Minimized, so a state with a higher value would need this bound raised.
bool validState(uint32_t s) {
    return s <= static_cast<uint32_t>(WindowState::Minimized);
}

// At most kMaxTitleBytes, cut before a UTF-8 continuation byte so no character is split.
std::string_view boundedTitle(std::string_view title) {
    if (title.size() <= kMaxTitleBytes)
        return title;
    size_t end = kMaxTitleBytes;
    // title[end] is the first byte to be dropped. If a three-byte character starts one byte before
    // the limit, that byte is a continuation, so `end` steps back by one and the whole character
    // goes.
    while (end > 0 && (static_cast<uint8_t>(title[end]) & 0xC0) == 0x80)
        --end;
    return title.substr(0, end);
}

void writeRect(Writer& w, const Rect& r) {
    w.i32(r.x);
    w.i32(r.y);
    w.i32(r.width);
    w.i32(r.height);
}

Rect readRect(Reader& r) {
    Rect rect;
    rect.x = r.i32();
    rect.y = r.i32();
    rect.width = r.i32();
    rect.height = r.i32();
    return rect;
}

void writeFields(Writer& w, const ServerHello& m) {
    w.u8(m.answer ? 1 : 0);
}
void writeFields(Writer&, const ClientHello&) {}
void writeFields(Writer& w, const WindowUpdate& m) {
    w.u32(m.id);
    writeRect(w, m.rect);
    w.u32(m.owner);
    w.u8(m.transient ? 1 : 0);
    w.u8(static_cast<uint8_t>(m.state));
    const std::string_view title = boundedTitle(m.title);
    w.u16(static_cast<uint32_t>(title.size()));
    w.bytes(title);
}
void writeFields(Writer& w, const WindowGone& m) {
    w.u32(m.id);
}
void writeFields(Writer& w, const Stacking& m) {
    const size_t count = std::min(m.ids.size(), kMaxWindows);
    w.u16(static_cast<uint32_t>(count));
    for (size_t i = 0; i < count; ++i)
        w.u32(m.ids[i]);
}
void writeFields(Writer& w, const Focus& m) {
    w.u32(m.id);
}
// The pixel count is not written. readIcon() derives it from the sides, so `pixels` must hold
// exactly width x height values or the record is rejected.
template <typename Icon>
void writeIcon(Writer& w, const Icon& m) {
    w.u32(m.id);
    w.u16(m.width);
    w.u16(m.height);
    for (uint32_t p : m.pixels)
        w.u32(p);
}
void writeFields(Writer& w, const WindowIcon& m) {
    writeIcon(w, m);
}
void writeFields(Writer& w, const WindowIconSize& m) {
    writeIcon(w, m);
}

template <typename Icon>
std::optional<Message> readIcon(Reader& r) {
    Icon m;
    m.id = r.u32();
    m.width = static_cast<uint16_t>(r.u16());
    m.height = static_cast<uint16_t>(r.u16());
    // Tested before the pixels are allocated, so a claimed size cannot reserve more than the
    // record really holds. A 32 x 32 icon needs exactly 4096 bytes left.
    if (m.id == 0 || m.width == 0 || m.height == 0 || m.width > kMaxIconSide || m.height > kMaxIconSide ||
        r.left() != size_t(m.width) * m.height * 4)
        return std::nullopt;
    m.pixels.resize(size_t(m.width) * m.height);
    for (uint32_t& p : m.pixels)
        p = r.u32();
    return m;
}
void writeFields(Writer& w, const Activate& m) {
    w.u32(m.id);
}
void writeFields(Writer& w, const SetState& m) {
    w.u32(m.id);
    w.u8(static_cast<uint8_t>(m.state));
}
void writeFields(Writer& w, const Close& m) {
    w.u32(m.id);
}
void writeFields(Writer& w, const MoveResize& m) {
    w.u32(m.id);
    writeRect(w, m.rect);
}

// The fields of one type, or nothing when they break a rule.
std::optional<Message> readFields(MessageType type, Reader& r) {
    switch (type) {
    case MessageType::ServerHello: {
        const uint32_t answer = r.u8();
        if (answer > 1)
            return std::nullopt;
        return ServerHello{answer == 1};
    }
    case MessageType::ClientHello:
        return ClientHello{};
    case MessageType::WindowUpdate: {
        WindowUpdate m;
        m.id = r.u32();
        m.rect = readRect(r);
        m.owner = r.u32();
        const uint32_t transient = r.u8();
        const uint32_t state = r.u8();
        const uint32_t titleLength = r.u16();
        if (m.id == 0 || !validRect(m.rect) || transient > 1 || !validState(state) ||
            titleLength > kMaxTitleBytes || m.owner == m.id)
            return std::nullopt;
        m.transient = transient == 1;
        m.state = static_cast<WindowState>(state);
        // A length beyond the data gives an empty title here and a failed reader, which
        // DecodeRecord() turns into Malformed.
        m.title = std::string(r.bytes(titleLength));
        return m;
    }
    case MessageType::WindowGone:
    case MessageType::Focus:
    case MessageType::Activate:
    case MessageType::Close: {
        const uint32_t id = r.u32();
        // Only Focus may carry 0: it says that no listed window has the focus.
        if (id == 0 && type != MessageType::Focus)
            return std::nullopt;
        if (type == MessageType::WindowGone)
            return WindowGone{id};
        if (type == MessageType::Focus)
            return Focus{id};
        if (type == MessageType::Activate)
            return Activate{id};
        return Close{id};
    }
    case MessageType::Stacking: {
        const uint32_t count = r.u16();
        // Tested before memory is reserved: a count of 3 needs exactly 12 bytes left.
        if (count > kMaxWindows || r.left() != count * 4u)
            return std::nullopt;
        Stacking m;
        m.ids.reserve(count);
        std::unordered_set<uint32_t> seen;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t id = r.u32();
            if (id == 0 || !seen.insert(id).second)
                return std::nullopt;
            m.ids.push_back(id);
        }
        return m;
    }
    case MessageType::WindowIcon:
        return readIcon<WindowIcon>(r);
    case MessageType::WindowIconSize:
        return readIcon<WindowIconSize>(r);
    case MessageType::SetState: {
        SetState m;
        m.id = r.u32();
        const uint32_t state = r.u8();
        if (m.id == 0 || !validState(state))
            return std::nullopt;
        m.state = static_cast<WindowState>(state);
        return m;
    }
    case MessageType::MoveResize: {
        MoveResize m;
        m.id = r.u32();
        m.rect = readRect(r);
        if (m.id == 0 || !validRect(m.rect))
            return std::nullopt;
        return m;
    }
    }
    return std::nullopt;
}

// A new type must be let in here as well as in readFields(), or DecodeRecord() ignores its records
// before reading a field.
bool knownType(uint32_t type) {
    return (type >= 0x01 && type <= 0x07) || (type >= 0x81 && type <= 0x85);
}

} // namespace

MessageType TypeOf(const Message& message) {
    // Indexed by the variant's position, so the entries must stand in the order of Message's
    // alternatives. The assertion below catches a missing entry but not two that are swapped.
    static constexpr MessageType kTypes[] = {
        MessageType::ServerHello, MessageType::WindowUpdate, MessageType::WindowGone, MessageType::Stacking,
        MessageType::Focus,       MessageType::WindowIcon,   MessageType::ClientHello, MessageType::Activate,
        MessageType::SetState,    MessageType::Close,        MessageType::MoveResize,  MessageType::WindowIconSize};
    static_assert(std::size(kTypes) == std::variant_size_v<Message>);
    return kTypes[message.index()];
}

std::string EncodeRecord(const Message& message) {
    Writer w;
    w.bytes(std::string_view(reinterpret_cast<const char*>(kHeader), sizeof kHeader));
    w.u8(kVersion);
    w.u8(static_cast<uint8_t>(TypeOf(message)));
    std::visit([&w](const auto& m) { writeFields(w, m); }, message);
    return w.take();
}

Decoded DecodeRecord(std::string_view record) {
    if (record.size() < 5 || record.size() > kMaxRecordBytes || std::memcmp(record.data(), kHeader, 3) != 0)
        return {DecodeStatus::Malformed, std::nullopt};
    Reader r(record.substr(3));
    const uint32_t version = r.u8();
    const uint32_t type = r.u8();
    // Tested before any field is read: a record of another version or an unknown type may be laid
    // out differently, so it is reported as Ignored, not Malformed.
    if (version != kVersion || !knownType(type))
        return {DecodeStatus::Ignored, std::nullopt};
    std::optional<Message> message = readFields(static_cast<MessageType>(type), r);
    // Fields that each pass their checks are still not enough: bytes left over at the end reject
    // the record too.
    if (!message || !r.exact())
        return {DecodeStatus::Malformed, std::nullopt};
    return {DecodeStatus::Ok, std::move(message)};
}

std::string EncodeMessage(const Message& message) {
    return Base64EncodeLines(EncodeRecord(message));
}

Decoded DecodeMessage(std::string_view text) {
    // Text ends at the first zero byte. The cut comes before the size check, so padding behind it
    // does not count, and the check comes before decoding, so overlong text is never decoded.
    if (const size_t zero = text.find('\0'); zero != std::string_view::npos)
        text = text.substr(0, zero);
    if (text.size() > kMaxTextBytes)
        return {DecodeStatus::Malformed, std::nullopt};
    return DecodeRecord(Base64DecodeText(text));
}

} // namespace jem::seamless
