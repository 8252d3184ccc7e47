#include "SessionServerSend.h"

#include "IPCSocketFolder.h"
#include "SessionHandOver.h"

#include <unistd.h>

namespace jem {

using namespace ipc;

bool SendToSessionServer(const std::string& sessionName, const void* data, std::size_t size,
                         int answerTimeoutMs, int sendTimeoutMs, bool mayWait) {
    if (size > kMaxFramePayload)
        return false;
    const std::string folder = IPCSocketFolder();
    if (folder.empty())
        return false;
    const SessionDigest digest = SessionDigestOfName(sessionName);
    // One component per process: the handle is the process id and the first sequence.
    const std::uint64_t handle =
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(::getpid())) << 32) | 1;
    std::optional<SessionServer> server = ConnectSessionServer(folder, digest, handle, answerTimeoutMs);
    if (!server)
        return false;
    // This server answered: it gets the data, and no other one.
    const std::string payload(static_cast<const char*>(data), size);
    if (HandDataToServer(server->stream, digest, handle, payload, sendTimeoutMs, {}, mayWait) !=
        DataReceipt::Confirmed)
        return false;
    // The data is in; a closing notice that cannot go out changes nothing.
    static_cast<void>(server->stream.send(MakeFrame(kClientDisconnecting, digest, handle),
                                          Clock::now() + std::chrono::milliseconds(answerTimeoutMs)));
    return true;
}

} // namespace jem
