#pragma once

#include <cstdint>
#include <string>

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
    // The shell started a further application of the session: the desktop picture names it.
    virtual void applicationStarted(const std::string& appId) { (void)appId; }
    // The desktop changed (the seamless scene): paint it again.
    virtual void repaintDesktop() {}
};

} // namespace jem::termsrv
