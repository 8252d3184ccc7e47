#include "CupsPrintControl.h"

#include <cups/cups.h>

#include <array>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jem {

namespace {
constexpr int kConnectTimeoutMs = 5000;
constexpr int kAnyAddressFamily = 0; // IPv4, IPv6 or a local socket, whatever the server name gives
constexpr std::size_t kBlock = 64 * 1024;

// The document as a regular file of bounded size, reached by exactly the path given (no link
// anywhere on it, so what was checked under that name is what is printed); -1 otherwise.
int openDocument(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat info {};
    std::array<char, PATH_MAX + 1> link{};
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(self.c_str(), link.data(), PATH_MAX);
    const bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                    info.st_size <= CupsPrintControl::kMaxDocumentBytes && n > 0 &&
                    std::string(link.data(), static_cast<std::size_t>(n)) == path;
    if (!ok) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::unique_ptr<CupsPrintControl> CupsPrintControl::create() {
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, kAnyAddressFamily, cupsEncryption(), 1,
                                kConnectTimeoutMs, nullptr);
    if (!http)
        return nullptr;
    // A server that accepts the connection must also answer a request.
    ipp_t* answer = cupsDoRequest(http, ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/");
    if (!answer) {
        httpClose(http);
        return nullptr;
    }
    ippDelete(answer);
    return std::unique_ptr<CupsPrintControl>(new CupsPrintControl(http));
}

CupsPrintControl::~CupsPrintControl() {
    stop_ = true;
    if (sender_.joinable())
        sender_.join();
    httpClose(http_);
}

bool CupsPrintControl::setJob(const std::string& document, const std::string& queue, int copies,
                              const std::string& title) {
    document_ = document;
    queue_ = queue;
    copies_ = copies;
    title_ = title;
    hasJob_ = !document.empty() && copies > 0;
    return hasJob_;
}

bool CupsPrintControl::print() {
    if (!hasJob_)
        return false;
    waitForJob(); // one job at a time on the connection
    std::string queue = queue_;
    if (queue.empty()) {
        const char* defaultQueue = cupsGetDefault2(http_);
        if (!defaultQueue)
            return false;
        queue = defaultQueue;
    }
    const int fd = openDocument(document_);
    if (fd < 0)
        return false;
    cups_option_t* options = nullptr;
    int optionCount = cupsAddIntegerOption("copies", copies_, 0, &options);
    const std::string title = title_.empty() ? document_ : title_;
    jobId_ = cupsCreateJob(http_, queue.c_str(), title.c_str(), optionCount, options);
    cupsFreeOptions(optionCount, options);
    if (jobId_ <= 0) {
        ::close(fd);
        return false;
    }
    sent_ = false;
    sender_ = std::thread([this, fd, queue] { sendDocument(fd, queue); });
    return true;
}

void CupsPrintControl::sendDocument(int fd, std::string queue) {
    const bool started = cupsStartDocument(http_, queue.c_str(), jobId_, title_.c_str(), CUPS_FORMAT_AUTO,
                                           1) == HTTP_STATUS_CONTINUE;
    bool ok = started;
    std::int64_t total = 0;
    std::array<char, kBlock> block{};
    while (ok && !stop_) {
        const ssize_t n = ::read(fd, block.data(), block.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        total += n;
        // The file may have grown since it was checked: it never sends more than the bound.
        ok = total <= kMaxDocumentBytes &&
             cupsWriteRequestData(http_, block.data(), static_cast<std::size_t>(n)) == HTTP_STATUS_CONTINUE;
    }
    ::close(fd);
    ok = ok && !stop_;
    const ipp_status_t finished =
        started ? cupsFinishDocument(http_, queue.c_str()) : IPP_STATUS_ERROR_INTERNAL;
    if (!ok)
        cupsCancelJob2(http_, queue.c_str(), jobId_, 0);
    sent_ = ok && finished <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

bool CupsPrintControl::waitForJob() {
    if (sender_.joinable())
        sender_.join();
    return sent_;
}

} // namespace jem
