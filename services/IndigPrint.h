#pragma once

#include "PrintControl.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QPushButton;

namespace jem {

// The print window of one print request: covers the work area and hosts the print control,
// which gets the job and prints it. Released when closed; nothing goes back to the server.
class TfrmIndigPrint : public QWidget {
public:
    explicit TfrmIndigPrint(std::unique_ptr<PrintControl> control);

    // Hands the document, the queue and the job title to the control (one copy) and prints:
    // 0 on success, -1 on any failure (never shown).
    int PrintWithControl(const std::string& document, const std::string& queue, const std::string& title);

    // The server's document was refused: the window offers the user to choose a document
    // to print on the same queue instead. `choose` asks for it (empty: the user gave none).
    using Chooser = std::function<std::string()>;
    void OfferChoice(const std::string& queue, const std::string& title, Chooser choose);

private:
    void FormCreate();
    void chooseAndPrint();

    std::unique_ptr<PrintControl> ITCActiveX1;
    QLabel* status_;
    QPushButton* choose_;
    std::string queue_;
    std::string title_;
    Chooser chooser_;
};

} // namespace jem
