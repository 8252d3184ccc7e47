#pragma once

#include "CertificatePrompt.h"
#include "ChannelMultiplexer.h"
#include "LaunchDescriptor.h"
#include "QtSessionTimer.h"
#include "RdpControl.h"
#include "RdpControlAdapter.h"
#include "SessionClaim.h"
#include "SessionEventHandler.h"
#include "SessionHost.h"
#include "ShellChannel.h"

#include <QRect>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace jem {

class ClientParts;
class DesktopGeometry;
class TClientRequestServer;
class TMSGIPCClient;
class TMSGIPCServer;
class MessageBoxes;
class RdpSessionWidget;
class SeamlessHostObject;
class TLanguageStyle;
class TfrmStepInfo;

// The client's main form: hosts the RDP control's session, owns the launch and the
// progress window, and ends the program when it closes. Nothing of it shows until the
// remote shell has started (and never in seamless mode).
class TfrmClientForm : public QWidget, private SessionHost {
    Q_OBJECT
public:
    struct Services {
        MessageBoxes& boxes;
        ClientParts& parts;
        const DesktopGeometry& desktop;
        TChannelMultiplexer::Plugins plugins;
    };

    // `arguments` without the program name; the first is the launch file.
    TfrmClientForm(QStringList arguments, Services services);
    ~TfrmClientForm() override;

    // Creation; false when the program ends here (unreadable launch, no USB key).
    [[nodiscard]] bool FormCreate();
    // The form with an empty region: nothing of it is visible.
    void FormShow();
    // Decides between ending, sharing and connecting.
    void StartRoutine();
    // The desktop session ends: disconnect and end the process at once, without FormClose.
    [[noreturn]] void EndSessionNow();
    bool isClosed() const { return closed_; }

    const TLaunchDescriptor& launch() const { return launch_; }
    TfrmStepInfo* progressWindow() const { return progress_.get(); }
    RdpControl& control() { return MsRdpClient31; }

public slots:
    // The three private requests (window messages 0x1850, 0x1851, 0x1852 on Windows); the
    // request channel connects to them. True when the record was written to the channel.
    bool OnStartApplicationRequest(const QByteArray& text);
    bool OnLogoffRequest();
    void OnUsbKeyChanged(int change); // 1 inserted, 2 removed

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormClose();
    void ApplyWindowMode(const TLaunchDescriptor& working);
    void SetSessionRegion(bool show, bool hide);
    // Ctrl+Alt+Enter and Ctrl+Alt+Home are the client's: the switch below and the bar's menu.
    void KeepClientKeys();
    // A full-screen session becomes a window of the work area's size, and back.
    void ToggleFullScreen();
    // The session bar's Show: the session's region shown, the window raised and activated.
    void ShowSessionWindow();
    void TimerHideBarTimer();
    void ConnectControlEvents();
    // The sharing path of the start routine: true when the launch was handed to a running
    // client (the main form is closed), false to go on with a connection of this client's own.
    [[nodiscard]] bool TakeSharingPath();
    void CreateShareClient(const QString& key);
    void CreateShareServer(const QString& key);
    void ReleaseShareIPC();
    // Announces the session: from the sharing path on, later launches of the account find
    // this client.
    void OpenShareServer();
    // Shell started or reconnected: launches are carried out from now on, those that waited first.
    void ServeShareSession();
    // A later launch handed its application over.
    void ShareServerClientData(const QByteArray& record);
    // The private requests of other processes of the user (--logoff, --start-app ...).
    void OpenRequestServer();
    // Seamless mode without a partner on the server: the session is shown as in full screen.
    void ShowSessionWithoutPartner();
    [[nodiscard]] bool endProgram(); // FormCreate's end: closes and returns false

    // SessionHost
    void closeMainForm() override;
    bool mainFormClosed() const override { return closed_; }
    void setSessionRegion(bool show, bool hide) override { SetSessionRegion(show, hide); }
    void startHideBarTimer() override { TimerHideBar.start(); }
    void registerChannelReceivers() override;
    void unregisterShellHandler() override { channels_.UnregisterShellHandler(); }
    int extendedDisconnectReason() const override { return MsRdpClient31.ExtendedDisconnectReason(); }
    bool certificateRefusedByUser() const override { return certificatePrompt_.refusedByUser(); }
    void allowReconnect() override { MsRdpClient31.LogonCompleted(); }
    void releaseShareIPC() override { ReleaseShareIPC(); }
    void openShareServer() override { ServeShareSession(); }
    void showSessionBar() override;
    void releaseSessionBar() override;
    bool hasSessionBar() const override;
    void setSessionBarLoggedOff() override;
    void setBusyCursor(bool busy) override;
    void pause(int milliseconds, std::function<void()> resume) override;

    QStringList arguments_;
    Services services_;
    TLaunchDescriptor launch_{};
    std::unique_ptr<TLanguageStyle> language_;
    std::unique_ptr<TfrmStepInfo> progress_;
    RdpControl MsRdpClient31;
    RdpControlAdapter controlAdapter_;
    RdpSessionWidget* session_ = nullptr;
    SeamlessHostObject* seamlessHost_ = nullptr; // child of the form
    bool seamlessFallback_ = false;
    MessageBoxCertificatePrompt certificatePrompt_;
    QtSessionTimer TimerLogon{60000};
    QtSessionTimer TimerHideBar{500};
    std::unique_ptr<TShellChannel> shell_;
    TChannelMultiplexer channels_;
    std::unique_ptr<TSessionEventHandler> events_;
    std::unique_ptr<TMSGIPCClient> shareClient_; // absent until the sharing path needs it
    std::unique_ptr<TMSGIPCServer> shareServer_;
    std::optional<SessionClaim> shareClaim_; // this client makes the account's session
    bool sessionServed_ = false;             // the shell has started: launches are carried out
    std::vector<std::pair<quint64, std::string>> waitingLaunches_; // deferred data, application id
    std::unique_ptr<TClientRequestServer> requests_;
    bool closed_ = false;
    bool reconnecting_ = false; // the control is getting a lost connection back
    QRect fullScreenGeometry_;  // the form in a full-screen mode, else null
    Qt::WindowFlags fullScreenFlags_;
    bool windowed_ = false; // a full-screen session shown as a window (Ctrl+Alt+Enter)
};

} // namespace jem
