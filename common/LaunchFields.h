#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace jem {

// Field kinds of the fixed-layout records that cross process boundaries. Every kind has
// alignment 1, so a record built from them has no padding and the offsets of the record's
// table hold on every compiler; integers are stored little-endian whatever the host.

// Counted text: one length byte, then N bytes of which the first `length` are the text.
template <size_t N> struct TextField {
    static_assert(N >= 1 && N <= 255, "the length must fit its byte");
    static constexpr size_t capacity = N;

    uint8_t length = 0;
    char chars[N] = {};

    // A length byte beyond the capacity (a damaged record) reads as the full capacity.
    std::string str() const { return std::string(chars, std::min<size_t>(length, N)); }
    // Stores the first N bytes of the text; the rest of the field is zeroed.
    void assign(std::string_view text) {
        const size_t n = std::min(text.size(), N);
        length = static_cast<uint8_t>(n);
        if (n != 0) // an empty view may carry no pointer at all
            std::memcpy(chars, text.data(), n);
        std::memset(chars + n, 0, N - n);
    }
    TextField& operator=(std::string_view text) {
        assign(text);
        return *this;
    }
};

struct Int32Field {
    unsigned char bytes[4] = {};

    int32_t get() const {
        const uint32_t v = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                           uint32_t{bytes[3]} << 24;
        return static_cast<int32_t>(v);
    }
    void set(int32_t value) {
        const auto v = static_cast<uint32_t>(value);
        for (int i = 0; i < 4; ++i)
            bytes[i] = static_cast<unsigned char>(v >> (8 * i));
    }
    operator int32_t() const { return get(); }
    Int32Field& operator=(int32_t value) {
        set(value);
        return *this;
    }
};

// One byte: 0 false, any other value true; stored as 1.
struct BoolField {
    uint8_t value = 0;

    bool get() const { return value != 0; }
    void set(bool b) { value = b ? 1 : 0; }
    operator bool() const { return get(); }
    BoolField& operator=(bool b) {
        set(b);
        return *this;
    }
};

// Bytes that no program reads or writes; zero in a fresh record.
template <size_t N> struct ReservedBytes {
    unsigned char bytes[N] = {};
};

} // namespace jem
