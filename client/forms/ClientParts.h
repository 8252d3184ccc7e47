#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace jem {

struct TLaunchDescriptor;
class TLanguageStyle;
class TfrmStepInfo;

// What the session bar's menu does to the client.
struct SessionBarActions {
    std::function<void()> showMainForm;
    std::function<void()> disconnect;
    std::function<void()> sendLogoff;
    std::function<void()> closeMainForm;
};

// The pieces that stand beside the client's core: file-type registration, the USB key
// check, the logo download, the About box and the session bar. The program wires the real
// ones; without them (NoClientParts) the client still connects and shows its session.
class ClientParts {
public:
    virtual ~ClientParts() = default;
    virtual void RegisterFileTypes(const TLanguageStyle& language) = 0;
    // 1 key present, 0 not present, -1 failure. Once the key was found, its first removal
    // or insertion calls `changed` (1 inserted, 2 removed) on the GUI thread.
    [[nodiscard]] virtual int CheckUsbKey(std::function<void(int change)> changed) = 0;
    virtual void StartLogoDownload(const TLaunchDescriptor& launch, TfrmStepInfo& progress) = 0;
    virtual void CreateAboutForm() = 0;

    virtual void ShowSessionBar(const TLaunchDescriptor& launch, const TLanguageStyle& language,
                                const SessionBarActions& actions) = 0;
    virtual void ReleaseSessionBar() = 0;
    virtual bool HasSessionBar() const = 0;
    virtual void SetSessionBarLoggedOff() = 0;
    // The bar's state while the control reconnects a lost connection, and after.
    virtual void SetSessionBarReconnecting(bool reconnecting) = 0;
    // The session window while it is shown full screen, else null: the bar stays above it.
    virtual void SetFullScreenSession(QWidget* session) = 0;
    // The bar's menu, opened from the keyboard (Ctrl+Alt+Home in the session).
    virtual void OpenSessionBarMenu() = 0;
};

// No registration, no logo, no About box, no bar; no USB key can be found.
class NoClientParts : public ClientParts {
public:
    void RegisterFileTypes(const TLanguageStyle&) override {}
    [[nodiscard]] int CheckUsbKey(std::function<void(int)>) override { return -1; }
    void StartLogoDownload(const TLaunchDescriptor&, TfrmStepInfo&) override {}
    void CreateAboutForm() override {}
    void ShowSessionBar(const TLaunchDescriptor&, const TLanguageStyle&, const SessionBarActions&) override {}
    void ReleaseSessionBar() override {}
    bool HasSessionBar() const override { return false; }
    void SetSessionBarLoggedOff() override {}
    void SetSessionBarReconnecting(bool) override {}
    void SetFullScreenSession(QWidget*) override {}
    void OpenSessionBarMenu() override {}
};

} // namespace jem
