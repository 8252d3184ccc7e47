#pragma once

#include "PrintControl.h"

#include <QWidget>
#include <memory>
#include <string>

class QLabel;

namespace jem {

// The print window of one print request: covers the work area and hosts the print control,
// which gets the job and prints it. Released when closed; nothing goes back to the server.
class TfrmIndigPrint : public QWidget {
public:
    explicit TfrmIndigPrint(std::unique_ptr<PrintControl> control);

    // Hands the document, the queue and the job title to the control (one copy) and prints:
    // 0 on success, -1 on any failure (never shown).
    int PrintWithControl(const std::string& document, const std::string& queue, const std::string& title);

private:
    void FormCreate();

    std::unique_ptr<PrintControl> ITCActiveX1;
    QLabel* status_;
};

} // namespace jem
