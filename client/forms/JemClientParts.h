#pragma once

#include "ClientParts.h"
#include "TfrmQELDropWindow.h"

#include <QObject>
#include <QPointer>
#include <memory>

namespace jem {

class MessageBoxes;
class TDownloadGIF;
class TUsbKeyWatcher;

// The client parts as the program uses them: the freedesktop file-type registration, the
// USB key on PKCS#11, the logo download, the session bar and its About box.
class JemClientParts : public QObject, public ClientParts {
    Q_OBJECT
public:
    explicit JemClientParts(MessageBoxes& boxes);
    ~JemClientParts() override;

    void RegisterFileTypes(const TLanguageStyle& language) override;
    [[nodiscard]] int CheckUsbKey(std::function<void(int change)> changed) override;
    void StartLogoDownload(const TLaunchDescriptor& launch, TfrmStepInfo& progress) override;
    // The About box is made when the bar's menu asks for it and released after it closed.
    void CreateAboutForm() override {}

    void ShowSessionBar(const TLaunchDescriptor& launch, const TLanguageStyle& language,
                        const SessionBarActions& actions) override;
    void ReleaseSessionBar() override;
    bool HasSessionBar() const override { return !bar_.isNull(); }
    void SetSessionBarLoggedOff() override;
    void SetSessionBarReconnecting(bool reconnecting) override;
    void SetFullScreenSession(QWidget* session) override;
    void OpenSessionBarMenu() override;
    TfrmQELDropWindow* sessionBar() const { return bar_; }

private:
    MessageBoxes& boxes_;
    QPointer<TfrmQELDropWindow> bar_;
    QPointer<QWidget> fullScreenSession_;
    std::unique_ptr<TUsbKeyWatcher> keyWatcher_;
    std::unique_ptr<TDownloadGIF> logo_;
};

} // namespace jem
