#pragma once

#include "AgentLinks.h"
#include "FarmSettings.h"
#include "ProxyFields.h"
#include "RequestGate.h"
#include "SessionManger.h"
#include "StartRequest.h"
#include "TrayIconHost.h"

#include <QStringList>
#include <QSystemTrayIcon>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

class QTabWidget;

namespace jem {

class DesktopOpener;
class MessageBoxes;
class TAppCatalogueView;
class TFarmConnction;
class LocalFileTypeWorker;
class TTemporaryShortcuts;
class TLanguageStyle;
class TProxyClient;
class TfrmUnitAuth;

// What the main form takes from the program: the message interface, the command line and
// the links to other processes. main.cpp passes the real ones; tests pass their own.
struct AgentEnvironment {
    MessageBoxes* messages = nullptr;
    DesktopOpener* opener = nullptr;
    QStringList arguments; // without the program name
    std::function<std::unique_ptr<TLanguageStyle>()> createLanguageStyle;
    std::function<std::unique_ptr<AgentInstanceLink>()> makeInstanceLink = MakeAgentInstanceLink;
    std::function<std::unique_ptr<ClientHandOver>()> makeClientHandOver = MakeClientHandOver;
    std::string clientProgram; // empty: ClientProgramPath()
};

// The agent's main window: the applications and settings pages, the tray icon, the login
// loop and the start requests of the command line and of other processes.
class TfrmClientMain : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 394;
    static constexpr int kClientHeight = 410;

    explicit TfrmClientMain(AgentEnvironment environment, QWidget* parent = nullptr);
    ~TfrmClientMain() override;

    // Startup (ClientMain.cpp).
    [[nodiscard]] int StartAgent();
    [[nodiscard]] int LoginFlow();
    [[nodiscard]] int LoginDialogStep();
    void ApplyMainFormLanguage();
    void ApplySettingsTexts();
    // True when this process handed its request to another agent and ends without a loop.
    bool endsQuietly() const { return endsQuietly_; }
    // A termination request (SIGTERM, SIGINT): closes open dialogs and the form; a step in
    // progress stops at its next check, and the message loop ends or is never entered.
    void RequestTermination();
    bool terminating() const;

    // Launch and session manager (ClientMainStart.cpp).
    void CreateAgentObjects();
    [[nodiscard]] int ConnectFarm();
    [[nodiscard]] int ConnectAndList();
    [[nodiscard]] int PrepareLaunch(int mode, TAgentLaunchDescriptor& descriptor,
                                    const std::string& parameter);
    // 0 started or handed over; -1 not started, shown with one "QelAgentConnF" box.
    [[nodiscard]] int LaunchApplication(const TAgentLaunchDescriptor& descriptor);
    // False when the monitor could not be had (another agent owns it).
    [[nodiscard]] bool StartMonitor();
    [[nodiscard]] int ProbeRunningAgent();
    // Run after the instance role was taken (StartAgent): 0 to go on running, -1 on failure.
    [[nodiscard]] int HandleStartRequest(int mode);
    // Called on the monitor's thread: hands the request to the GUI thread. `requester` is the
    // process that sent it, which gets the result back.
    void OnMonitorRequest(const MonitorMessageBytes& request, uint32_t requester = 0);
    TAppList& AppList();

    // Settings screens (ClientMainSettings.cpp).
    void ShowFarmSettings();
    // Writes the farm settings; false (and logged) when the file could not be saved.
    bool SaveFarmSettings();
    void ReadSettingsPage(bool passwordEdited);
    void ReadLoginDialog(bool passwordEdited);
    void ShowConnectResult(int result);
    // The box of a failed connection: the server's refusal ("LogonRefused") or a server that
    // could not be reached ("ConnectFailed").
    void ShowConnectFailure();
    // Connects with the farm settings the user just entered; on success they are saved and
    // both screens refilled, otherwise the settings go back to `before` and nothing is saved.
    [[nodiscard]] int TryNewSettings(const TFarmSettings& before);
    // Whether the URL of a settings screen is usable; says what is wrong otherwise.
    [[nodiscard]] bool CheckSettingsPageURL(bool required);

    TFarmSettings& farmSettings() { return farm_; }
    const TLanguageStyle& language() const { return *language_; }
    TfrmUnitAuth* loginDialog() const { return frmUnitAuth; }
    // True when the tray icon is shown in a notification area, so hiding keeps the window reachable.
    bool trayInUse() const;

    // Controls, named as the form designer names them.
    QTabWidget* PageControl1;
    QWidget* TabSheet4;
    TAppCatalogueView* catalogueView = nullptr; // the applications page's view
    QWidget* TabSheet1;
    QLabel* Label4;
    QLabel* Label3;
    QLineEdit* edtFarmURL;
    QLabel* Label1;
    QLineEdit* edtFarmUser;
    QLabel* Label2;
    QLineEdit* edtFarmPwd;
    QCheckBox* cbxAutoLogin;
    QPushButton* Button2;
    QLabel* Label5;
    ProxyFields proxy;
    QCheckBox* chkAutoRun;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    TrayIconHost* RxTrayIcon1;
    QMenu* PopupMenu1;
    QAction* ActMainForm;
    QAction* ActAbout;
    QAction* ActExit;

public slots:
    // The tray icon was clicked or double-clicked.
    void RxTrayIcon1Activated(QSystemTrayIcon::ActivationReason reason);
    void ActMainFormExecute();
    void ActAboutExecute();
    void ActExitExecute();
    void btnOKClick();
    void btnCancelClick();
    void Button2Click();
    void chkAutoRunClick(bool checked);
    // A double click on an application of the catalogue view: its launch description, then
    // the launch; the view reports a refusal.
    void OpenApplication(const QString& appId);
    void spBtnRefreshClick();

signals:
    // Emitted after a request of another process was handled (result of its launch).
    void monitorRequestHandled(int result);

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildForm();
    QWidget* BuildSettingsPage();
    void FormCreate();
    void FormActivate();
    void ActivateTrayIcon();
    void HideMainWindow();
    void HandleMonitorRequest(const StartRequest& request);
    // A second start of the agent asks for its window: the dialog that runs comes forward
    // now, the main window once the running step is over.
    void BringWindowForward();
    // "QelAgentConnF", with a second line that says why when that is known.
    void ShowStartFailure(const QString& why = {});
    // After this start handed its request over: the running agent's result, 0 or -1.
    int AwaitHandOverResult();
    std::string clientProgram() const;
    // The launch file argument as a full path.
    std::string launchFileArgument() const;

    // Whether this process is the first agent (it owns the monitor), handed its request to
    // the running one, or could be neither.
    enum class InstanceRole { First, HandedOver, Failed };
    static constexpr int kInstanceAttempts = 3;
    static constexpr int kLoginAttempts = 3;
    InstanceRole TakeInstanceRole(int mode);
    // StartAgent's result when a termination request came: end without a message loop.
    int EndOnTermination();

    AgentEnvironment env_;
    MessageBoxes& messages_;
    std::unique_ptr<TLanguageStyle> language_;
    TFarmSettings farm_{};
    // Before the catalogue client, whose file-type registration hands work to it.
    std::unique_ptr<LocalFileTypeWorker> fileTypeWorker_;
    std::unique_ptr<TProxyClient> proxyClient_;
    std::unique_ptr<TSessionList> sessionList_;
    std::unique_ptr<TFarmConnction> farmConnection_;
    std::unique_ptr<AgentInstanceLink> instance_;
    std::unique_ptr<TTemporaryShortcuts> shortcuts_;
    TfrmUnitAuth* frmUnitAuth = nullptr;
    bool endsQuietly_ = false;
    int handOverResult_ = 0;     // the running agent's result for a request this start handed over
    QString startFailure_;       // why this start could neither hand over nor run, when known
    bool serverRefused_ = false; // the last connection failed on the server's refusal
    bool closing_ = false;
    bool exitRequested_ = false; // Exit of the tray menu, or a termination request
    bool terminating_ = false;
    // Requests of other processes wait here while a step runs (RequestGate.h).
    RequestGate requests_;
};

} // namespace jem
