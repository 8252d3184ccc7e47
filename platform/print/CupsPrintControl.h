#pragma once

#include "PrintControl.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

typedef struct _http_s http_t;

namespace jem {

// The print control on CUPS: the CUPS server of the user's environment (CUPS_SERVER, the
// client.conf, else the local scheduler) prints the document on the named queue.
// Only a regular file of at most kMaxDocumentBytes is printed, opened without following a link
// and named by its real path. The job is created at once; its data goes to the scheduler on a
// thread of its own, so a large document never holds up the caller's (GUI) thread. Destroying
// the control stops that transfer and waits for it.
class CupsPrintControl : public PrintControl {
public:
    static constexpr std::int64_t kMaxDocumentBytes = 128 * 1024 * 1024;

    // nullptr when no CUPS server answers: then printing is not installed.
    static std::unique_ptr<CupsPrintControl> create();
    ~CupsPrintControl() override;
    CupsPrintControl(const CupsPrintControl&) = delete;
    CupsPrintControl& operator=(const CupsPrintControl&) = delete;

    bool setJob(const std::string& document, const std::string& queue, int copies,
                const std::string& title) override;
    // Opens the document and creates the job; true when the server accepted the job and its
    // data is on its way.
    bool print() override;
    int lastJobId() const { return jobId_; }
    // Waits until the job's data has been handed over; true when all of it was accepted.
    bool waitForJob();

private:
    explicit CupsPrintControl(http_t* http) : http_(http) {}
    void sendDocument(int fd, std::string queue);

    http_t* http_;
    std::string document_;
    std::string queue_;
    int copies_ = 1;
    std::string title_;
    bool hasJob_ = false;
    int jobId_ = 0;
    std::thread sender_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> sent_{false};
};

} // namespace jem
