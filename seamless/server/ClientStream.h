#pragma once

#include "SeamlessMessages.h"

#include <optional>
#include <string>

namespace jem::seamless {

// The client's messages as a byte stream (xrdp's channel server joins what the client sent):
// each client message of version 1 is one short Base64 line whose length its type fixes, so
// the stream is cut at those lengths. Bytes before a "P+4D" are skipped; a message of another
// version or type cannot be measured and is skipped to the next "P+4D".
class ClientStream {
public:
    void append(std::string_view bytes);
    // The next whole message, or nothing until more bytes arrive.
    std::optional<Message> next();
    size_t pending() const { return pending_.size(); }

private:
    std::string pending_;
};

} // namespace jem::seamless
