#include "CupsPrintControl.h"

#include <cups/cups.h>

namespace jem {

namespace {
constexpr int kConnectTimeoutMs = 5000;
constexpr int kAnyAddressFamily = 0; // IPv4, IPv6 or a local socket, whatever the server name gives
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
    std::string queue = queue_;
    if (queue.empty()) {
        const char* defaultQueue = cupsGetDefault2(http_);
        if (!defaultQueue)
            return false;
        queue = defaultQueue;
    }
    cups_option_t* options = nullptr;
    int optionCount = cupsAddIntegerOption("copies", copies_, 0, &options);
    const std::string title = title_.empty() ? document_ : title_;
    jobId_ = cupsPrintFile2(http_, queue.c_str(), document_.c_str(), title.c_str(), optionCount, options);
    cupsFreeOptions(optionCount, options);
    return jobId_ > 0;
}

} // namespace jem
