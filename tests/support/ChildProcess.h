#pragma once

#include <chrono>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace jem::test {

// A peer or program started by a test: argument vector, no shell. Its standard output (and
// standard error too when asked) is read line by line; the process is killed and reaped when
// the object goes away.
class ChildProcess {
public:
    ChildProcess(std::vector<std::string> argv, std::map<std::string, std::string> extraEnv = {},
                 bool withStandardError = false);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Waits for a line of standard output that contains `needle`; returns that line, or
    // an empty text when the process ended or the time ran out first.
    std::string waitForLine(const std::string& needle,
                            std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Every line read so far.
    const std::vector<std::string>& lines() const { return lines_; }
    // Waits for the process to end; -1 on time-out (the process is then left running).
    int wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    void terminate();

private:
    bool readSome(std::chrono::milliseconds timeout);

    pid_t pid_ = -1;
    int outFd_ = -1;
    int exitCode_ = -1;
    bool exited_ = false;
    std::string pending_;
    std::vector<std::string> lines_;
};

} // namespace jem::test
