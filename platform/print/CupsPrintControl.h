#pragma once

#include "PrintControl.h"

#include <memory>
#include <string>

typedef struct _http_s http_t;

namespace jem {

// The print control on CUPS: the CUPS server of the user's environment (CUPS_SERVER, the
// client.conf, else the local scheduler) prints the document on the named queue.
class CupsPrintControl : public PrintControl {
public:
    // nullptr when no CUPS server answers: then printing is not installed.
    static std::unique_ptr<CupsPrintControl> create();
    ~CupsPrintControl() override;
    CupsPrintControl(const CupsPrintControl&) = delete;
    CupsPrintControl& operator=(const CupsPrintControl&) = delete;

    bool setJob(const std::string& document, const std::string& queue, int copies,
                const std::string& title) override;
    // Submits the job; true when the server accepted it.
    bool print() override;
    int lastJobId() const { return jobId_; }

private:
    explicit CupsPrintControl(http_t* http) : http_(http) {}

    http_t* http_;
    std::string document_;
    std::string queue_;
    int copies_ = 1;
    std::string title_;
    bool hasJob_ = false;
    int jobId_ = 0;
};

} // namespace jem
