#include "ServicePlatform.h"

#include "CMain.h"
#include "CupsPrintControl.h"
#include "Pkcs11SigningControl.h"
#include "ServiceTexts.h"
#include "SharedDrives.h"

#include <QApplication>
#include <QMessageBox>

namespace jem {

namespace {

// The desktop's boxes, skipped when the host process has no widget application to show
// them in and no message log to write them to: a box must never bring the host down, nor
// end it when it closes as the host's only window.
class ServiceMessageBoxes : public DesktopMessageBoxes {
public:
    ServiceMessageBoxes() : DesktopMessageBoxes(false) {}

protected:
    MessageAnswer present(QWidget* parent, const QString& caption, const QString& text, MessageIcon icon,
                          MessageButtons buttons) override {
        const bool canShow = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
        if (!canShow && qEnvironmentVariableIsEmpty("JEM_MESSAGE_LOG"))
            return defaultAnswer(buttons);
        return DesktopMessageBoxes::present(parent, caption, text, icon, buttons);
    }
};

// The shares and the transfer folder the connection published in this process.
std::string publishedTransferFolder() {
    return qEnvironmentVariable(kTransferFolderVariable).toStdString();
}

// Not modal: the answers to the server go on while the user reads it. With a message log
// (unattended runs, tests) it is recorded there like a box and no window is shown.
void showNotice(MessageBoxes& boxes, const QString& text) {
    const QString caption = QString::fromUtf8(texts::kCaption);
    if (!qEnvironmentVariableIsEmpty("JEM_MESSAGE_LOG") ||
        !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        boxes.show(nullptr, caption, text, MessageIcon::Information);
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Information, caption, text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setAttribute(Qt::WA_QuitOnClose, false);
    box->setModal(false);
    box->show();
}

void fillWithDesktop(ServicePlatform& platform) {
    static ServiceMessageBoxes boxes;
    static XdgOpener opener;
    platform.messageBoxes = &boxes;
    platform.opener = &opener;
    platform.transferFolder = [] { return publishedTransferFolder(); };
    platform.tempFolder = [] {
        const std::string transfer = publishedTransferFolder();
        return transfer.empty() ? GetClientTempPath() : transfer + "/";
    };
    platform.driveTable = [] {
        return ParseSharedDrivesText(qEnvironmentVariable(kSharedDrivesVariable).toStdString());
    };
    platform.notify = [](const QString& text) { showNotice(boxes, text); };
    platform.chooseDocument = nullptr; // the print window's file dialog
    platform.createPrintControl = []() -> std::unique_ptr<PrintControl> {
        return CupsPrintControl::create();
    };
    platform.createSigningControl = []() -> std::unique_ptr<SigningControl> {
        return Pkcs11SigningControl::create(Pkcs11SettingsFromEnvironment());
    };
}

} // namespace

ServicePlatform& ServicesPlatform() {
    static ServicePlatform platform = [] {
        ServicePlatform desktop;
        fillWithDesktop(desktop);
        return desktop;
    }();
    return platform;
}

void RestoreDesktopServicePlatform() {
    fillWithDesktop(ServicesPlatform());
}

} // namespace jem
