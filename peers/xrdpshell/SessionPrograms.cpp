/*
 * Launches child processes, keeps their ids for stopping and reaping, and holds a one-way flag
 * that releases the thread waiting for the session's end. One mutex guards both the id list and
 * the flag. Setting the flag only wakes the waiter; the children run on until stopAll, called
 * directly or by the destructor.
 */
#include "SessionPrograms.h"

#include "EventLog.h"

#include <QJsonObject>

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace jem::xrdpshell {

SessionPrograms::~SessionPrograms() {
    stopAll();
}

bool SessionPrograms::start(const std::string& appId) {
    std::vector<std::string> argv{program_, "-title", appId};
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    // The pointers lead into the strings of argv, which must stay unchanged until the spawn
    // returns; exec needs the closing null.
    args.push_back(nullptr);
    // The program starts with no signal blocked and SIGPIPE at its default, not with what this
    // program set for itself: an X program blocking SIGHUP would never let its shell end.
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    sigset_t none, pipe;
    sigemptyset(&none);
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &pipe);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, program_.c_str(), nullptr, &attributes, args.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    log_.record("program_started", {{"program", QString::fromStdString(program_)},
                                    {"title", QString::fromStdString(appId)},
                                    {"ok", rc == 0},
                                    {"pid", rc == 0 ? pid : -1}});
    if (rc != 0)
        return false;
    std::lock_guard lock(mutex_);
    pids_.push_back(pid);
    return true;
}

void SessionPrograms::endSession(termsrv::EndKind kind, uint32_t errorInfo) {
    static const char* const kKinds[] = {"errinfo", "close", "drop"};
    std::lock_guard lock(mutex_);
    // The first request wins: a later one, of whatever kind, is not even recorded.
    if (ending_)
        return;
    ending_ = true;
    log_.record("session_ending",
                {{"kind", kKinds[static_cast<int>(kind)]}, {"errinfo", static_cast<qint64>(errorInfo)}});
    ended_.notify_all();
}

void SessionPrograms::waitForEnd() {
    std::unique_lock lock(mutex_);
    // The predicate lets an end requested before this call return at once, and absorbs spurious
    // wake-ups.
    ended_.wait(lock, [this] { return ending_; });
}

void SessionPrograms::stopAll() {
    std::vector<pid_t> pids;
    {
        std::lock_guard lock(mutex_);
        // Emptying the list makes a second call, such as the destructor's after an explicit one,
        // find nothing, so an id already reaped is not signalled again.
        pids.swap(pids_);
    }
    for (pid_t pid : pids)
        ::kill(pid, SIGTERM);
    // The second is shared by all the programs, not granted to each in turn.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (pid_t pid : pids) {
        while (::waitpid(pid, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

} // namespace jem::xrdpshell
