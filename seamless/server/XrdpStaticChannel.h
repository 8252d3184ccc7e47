#pragma once

#include <chrono>
#include <string>

namespace jem::seamless {

// A static channel of the session's client through xrdp's channel API (libxrdpapi). xrdp's
// channel server hands what arrives on a channel to the first program that opened it; writes
// of every program go to the client, each write as one message.
class XrdpStaticChannel {
public:
    explicit XrdpStaticChannel(std::string name) : name_(std::move(name)) {}
    ~XrdpStaticChannel();
    XrdpStaticChannel(const XrdpStaticChannel&) = delete;
    XrdpStaticChannel& operator=(const XrdpStaticChannel&) = delete;

    bool open();
    bool isOpen() const { return fd_ >= 0; }
    // The descriptor to poll for what arrives, -1 when closed.
    int fd() const { return fd_; }
    bool send(const std::string& message);
    // What arrived (empty when nothing); the channel closes when the client went away.
    std::string read();
    void close();

private:
    std::string name_;
    void* handle_ = nullptr;
    int fd_ = -1;
};

} // namespace jem::seamless
