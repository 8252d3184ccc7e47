#pragma once

#include <cstdint>

namespace jem::termsrv {

// How a script ends the connection; carried out on the peer's own thread.
enum class EndKind {
    ErrorInfo, // send the error info PDU, then close
    Close,     // close without error info
    Drop,      // cut the TCP connection, nothing sent
};

class SessionEnder {
public:
    virtual ~SessionEnder() = default;
    virtual void endSession(EndKind kind, uint32_t errorInfo = 0) = 0;
};

} // namespace jem::termsrv
