#include "XrdpStaticChannel.h"

#include "XrdpApi.h"

#include <cstring>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <thread>

namespace jem::seamless {

XrdpStaticChannel::~XrdpStaticChannel() {
    close();
}

bool XrdpStaticChannel::open() {
    close();
    handle_ = WTSVirtualChannelOpenEx(kWtsCurrentSession, name_.c_str(), kWtsChannelOptionStatic);
    if (!handle_)
        return false;
    void* buffer = nullptr;
    unsigned int size = 0;
    if (WTSVirtualChannelQuery(handle_, XrdpVirtualFileHandle, &buffer, &size) && buffer && size == sizeof(int))
        std::memcpy(&fd_, buffer, sizeof(int));
    if (buffer)
        WTSFreeMemory(buffer);
    if (fd_ < 0)
        close();
    return fd_ >= 0;
}

void XrdpStaticChannel::close() {
    if (handle_)
        WTSVirtualChannelClose(handle_);
    handle_ = nullptr;
    fd_ = -1;
}

bool XrdpStaticChannel::send(const std::string& message) {
    size_t done = 0;
    for (int idle = 0; handle_ && done < message.size() && idle < 2000;) {
        unsigned int written = 0;
        if (!WTSVirtualChannelWrite(handle_, message.data() + done, static_cast<unsigned int>(message.size() - done),
                                    &written))
            return false;
        done += written;
        if (written == 0) { // the channel server has not taken the last write yet
            ++idle;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // The channel server sends what one read of its socket gives as one channel message: let
    // it take this message before the next is written, or the client gets them joined.
    for (int queued = 1, waited = 0; fd_ >= 0 && queued > 0 && waited < 2000; ++waited) {
        if (::ioctl(fd_, SIOCOUTQ, &queued) != 0)
            break;
        if (queued > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done == message.size();
}

std::string XrdpStaticChannel::read() {
    std::string data;
    char buffer[4096];
    unsigned int got = 0;
    while (handle_ && WTSVirtualChannelRead(handle_, 0, buffer, sizeof buffer, &got) && got > 0)
        data.append(buffer, got);
    if (handle_ && data.empty())
        close(); // readable without data: the channel server went away
    return data;
}

} // namespace jem::seamless
