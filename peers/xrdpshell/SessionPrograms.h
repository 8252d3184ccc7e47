#pragma once

#include "SessionEnd.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace jem::termsrv {
class EventLog;
}

namespace jem::xrdpshell {

// The X programs of the session (one per application the shell starts) and the end of the
// session: the session lasts as long as this program runs, so ending it ends the session.
class SessionPrograms : public termsrv::SessionEnder {
public:
    SessionPrograms(std::string program, termsrv::EventLog& log) : program_(std::move(program)), log_(log) {}
    ~SessionPrograms() override;

    // Starts the X program titled with the application id; false when it cannot start.
    bool start(const std::string& appId);
    void applicationStarted(const std::string& appId) override { start(appId); }
    // Every way the script ends the session comes to the same here: the session ends. A cut
    // connection is not the session program's to make: it is recorded as asked for.
    void endSession(termsrv::EndKind kind, uint32_t errorInfo) override;
    void endNow() { endSession(termsrv::EndKind::Close, 0); }
    // Waits until the session is to end.
    void waitForEnd();
    // Ends the X programs (SIGTERM, then SIGKILL for those still running after a second).
    void stopAll();

private:
    std::string program_;
    termsrv::EventLog& log_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool ending_ = false;
    std::vector<pid_t> pids_;
};

} // namespace jem::xrdpshell
