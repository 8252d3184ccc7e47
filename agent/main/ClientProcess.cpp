#include "ClientProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace jem {

namespace {

bool WriteAll(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool StartDetachedProgram(const std::string& program, const std::string& argument) {
    // Everything the child needs is made before fork: after it only async-signal-safe calls.
    std::vector<char> programText(program.begin(), program.end());
    programText.push_back('\0');
    std::vector<char> argumentText(argument.begin(), argument.end());
    argumentText.push_back('\0');
    char* const argv[] = {programText.data(), argumentText.data(), nullptr};

    // The grandchild reports a failed exec through this pipe; a successful exec closes it.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        // The intermediate process: it ends at once, so the program is nobody's child here.
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0)
            ::_exit(grandchild < 0 ? 127 : 0);
        // Signals this process ignores or blocks are no business of the program.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        // Keep the report pipe above the range being closed only as long as needed: move it
        // to descriptor 3, close everything above, and let exec close it (close-on-exec).
        int reportFd = report[1];
        if (reportFd != 3) {
            if (::dup3(reportFd, 3, O_CLOEXEC) < 0)
                ::_exit(127);
            reportFd = 3;
        }
        if (::syscall(SYS_close_range, 4u, ~0u, 0u) != 0) {
            const long limit = ::sysconf(_SC_OPEN_MAX);
            for (long fd = 4; fd < (limit > 0 ? limit : 1024); ++fd)
                ::close(static_cast<int>(fd));
        }
        // A name without a folder is looked up in PATH, as a shell would.
        ::execvp(argv[0], argv);
        const int error = errno;
        WriteAll(reportFd, &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    const bool forked = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return forked && n == 0;
}

} // namespace jem
