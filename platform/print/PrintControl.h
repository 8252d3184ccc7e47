#pragma once

#include <string>

namespace jem {

// The print control of the print window: member 10 hands over the job, member 6 prints it.
// Failures are reported by the result; the print window does not show them.
class PrintControl {
public:
    virtual ~PrintControl() = default;
    // Member 10: the document to print (a local file), the queue (empty: the default queue),
    // the number of copies and the job title.
    virtual bool setJob(const std::string& document, const std::string& queue, int copies,
                        const std::string& title) = 0;
    // Member 6: prints the job set last.
    virtual bool print() = 0;
};

} // namespace jem
