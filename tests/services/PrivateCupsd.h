#pragma once

#include "ChildProcess.h"
#include "TempDir.h"

#include <memory>
#include <string>

namespace jem::test {

// A CUPS scheduler of the test's own: configuration, spool and socket in a temporary folder,
// listening on a local socket only, with one queue whose device is a file. libcups of this
// process is pointed at it through CUPS_SERVER.
class PrivateCupsd {
public:
    static constexpr char kQueue[] = "jemq";

    PrivateCupsd();
    ~PrivateCupsd();
    // Empty when the scheduler runs and the queue exists; otherwise what failed.
    const std::string& error() const { return error_; }
    std::string socketPath() const { return (dir_ / "cups.sock").string(); }
    // The file the queue's device writes.
    std::filesystem::path output() const { return dir_ / "out" / "printed.prn"; }
    // Waits until the output file holds `size` bytes or more; its content, or empty on time-out.
    std::string waitForOutput(std::size_t size) const;

private:
    TempDir dir_;
    std::unique_ptr<ChildProcess> cupsd_;
    std::string error_;
};

} // namespace jem::test
