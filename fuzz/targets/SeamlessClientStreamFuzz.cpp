// The client's byte stream as the seamless server half reads it (jem-seamless-x11 behind xrdp's
// channel server, which joins what the client sent): `ClientStream` cuts it into messages.
// First byte: bit 0 picks the form of the rest, the other bits the size of the pieces it
// arrives in.
//   raw:        the bytes as they are; every message found must be a client's request that
//               comes back unchanged from its own encoding, and what waits stays bounded.
//   requests:   the bytes describe client requests (one type byte and its fields each), sent
//               joined as the client would: exactly those come out, in order, whatever the pieces.
#include "ClientStream.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace jem::seamless;

constexpr size_t kMaxPendingBytes = 1 << 20; // ClientStream's own bound

bool isClientRequest(const Message& m) {
    return static_cast<uint8_t>(TypeOf(m)) >= 0x81;
}

// Reads little-endian numbers from the input; zeros past its end.
class Fields {
public:
    explicit Fields(std::string_view in) : in_(in) {}
    bool done() const { return at_ >= in_.size(); }
    uint32_t u8() { return at_ < in_.size() ? static_cast<uint8_t>(in_[at_++]) : 0; }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= u8() << (8 * i);
        return v;
    }
    // A value in [-limit, limit].
    int32_t within(int32_t limit) { return static_cast<int32_t>(u32() % (2u * limit + 1)) - limit; }

private:
    std::string_view in_;
    size_t at_ = 0;
};

std::vector<Message> requestsOf(std::string_view bytes) {
    Fields f(bytes);
    std::vector<Message> requests;
    while (!f.done() && requests.size() < 64) {
        const uint32_t kind = f.u8() % 5;
        const uint32_t id = f.u32() | 1; // never 0
        switch (kind) {
        case 0:
            requests.push_back(ClientHello{});
            break;
        case 1:
            requests.push_back(Activate{id});
            break;
        case 2:
            requests.push_back(SetState{id, static_cast<WindowState>(f.u8() % 3)});
            break;
        case 3:
            requests.push_back(Close{id});
            break;
        default: {
            Rect r;
            r.x = f.within(kMaxCoordinate);
            r.y = f.within(kMaxCoordinate);
            r.width = 1 + static_cast<int32_t>(f.u32() % kMaxCoordinate);
            r.height = 1 + static_cast<int32_t>(f.u32() % kMaxCoordinate);
            requests.push_back(MoveResize{id, r});
            break;
        }
        }
    }
    return requests;
}

std::vector<Message> cut(std::string_view stream, size_t piece) {
    ClientStream cutter;
    std::vector<Message> got;
    for (size_t at = 0; at < stream.size(); at += piece) {
        cutter.append(stream.substr(at, piece));
        if (cutter.pending() > kMaxPendingBytes)
            std::abort();
        while (auto m = cutter.next())
            got.push_back(*m);
    }
    return got;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const bool requests = (data[0] & 1) != 0;
    const size_t piece = 1 + (data[0] >> 1);
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (!requests) {
        for (const Message& m : cut(rest, piece)) {
            if (!isClientRequest(m))
                std::abort();
            const Decoded again = DecodeMessage(EncodeMessage(m));
            if (again.status != DecodeStatus::Ok || !(*again.message == m))
                std::abort();
        }
        return 0;
    }
    const std::vector<Message> sent = requestsOf(rest);
    std::string stream;
    for (const Message& m : sent)
        stream += EncodeMessage(m);
    if (cut(stream, piece) != sent)
        std::abort();
    return 0;
}
