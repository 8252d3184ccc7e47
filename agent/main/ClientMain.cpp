#include "ClientMain.h"

#include "AppCatalogueView.h"
#include "AutoRun.h"
#include "LanguageFont.h"
#include "LanguageStyle.h"
#include "LocalFileTypes.h"
#include "MessageBoxes.h"
#include "QtTranslation.h"
#include "ShellExtension.h"
#include "TerminationSignals.h"
#include "TextFormat.h"
#include "TfrmAbout.h"
#include "UnitLink.h"
#include "UnitProxyClient.h"
#include "unitAuth.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

Q_LOGGING_CATEGORY(lcAgent, "jem.agent", QtWarningMsg)

namespace jem {
namespace {

QString T(const TLanguageStyle& language, const char* key) {
    return QString::fromStdString(language.GetText(key));
}

} // namespace

TfrmClientMain::TfrmClientMain(AgentEnvironment environment, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      env_(std::move(environment)), messages_(*env_.messages),
      requests_([this](const StartRequest& request) { HandleMonitorRequest(request); },
                [this](std::function<void()> later) {
                    QMetaObject::invokeMethod(this, std::move(later), Qt::QueuedConnection);
                }) {
    BuildForm();
    FormCreate();
}

TfrmClientMain::~TfrmClientMain() {
    // The monitor thread goes first: it must not hand requests to a form that is going away.
    instance_.reset();
    if (requests_.Waiting() > 0)
        qCWarning(lcAgent) << requests_.Waiting()
                           << "requests of other processes were not handled: the agent ends";
}

void TfrmClientMain::BuildForm() {
    setObjectName(QStringLiteral("frmClientMain"));
    setFixedSize(kClientWidth, kClientHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet4 = new QWidget;
    TabSheet4->setObjectName(QStringLiteral("TabSheet4"));
    PageControl1->addTab(TabSheet4, QStringLiteral("应用程序"));
    TabSheet1 = BuildSettingsPage();
    PageControl1->addTab(TabSheet1, QStringLiteral("配置参数"));
    layout->addWidget(PageControl1);

    ActMainForm = new QAction(this);
    ActMainForm->setObjectName(QStringLiteral("ActMainForm"));
    ActAbout = new QAction(this);
    ActAbout->setObjectName(QStringLiteral("ActAbout"));
    ActExit = new QAction(this);
    ActExit->setObjectName(QStringLiteral("ActExit"));
    connect(ActMainForm, &QAction::triggered, this, &TfrmClientMain::ActMainFormExecute);
    connect(ActAbout, &QAction::triggered, this, &TfrmClientMain::ActAboutExecute);
    connect(ActExit, &QAction::triggered, this, &TfrmClientMain::ActExitExecute);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addSeparator();         // N2
    PopupMenu1->addSeparator();         // N4
    PopupMenu1->addAction(ActMainForm); // PopShowHide
    PopupMenu1->addAction(ActAbout);    // N10
    PopupMenu1->addSeparator();         // N11
    PopupMenu1->addAction(ActExit);     // PopExit

    RxTrayIcon1 = new TrayIconHost(this);
    RxTrayIcon1->setObjectName(QStringLiteral("RxTrayIcon1"));
    RxTrayIcon1->setContextMenu(PopupMenu1);
    connect(RxTrayIcon1, &TrayIconHost::activated, this, &TfrmClientMain::RxTrayIcon1Activated);

    connect(btnOK, &QPushButton::clicked, this, &TfrmClientMain::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmClientMain::btnCancelClick);
    connect(Button2, &QPushButton::clicked, this, &TfrmClientMain::Button2Click);
    connect(chkAutoRun, &QCheckBox::clicked, this, &TfrmClientMain::chkAutoRunClick);
    connect(proxy.cmbProxyType, &QComboBox::currentIndexChanged, this,
            [this](int index) { ApplyProxyFieldState(proxy, index); });
}

void TfrmClientMain::FormCreate() {
    language_ = env_.createLanguageStyle ? env_.createLanguageStyle() : CreateLanguageStyle();
    InstallQtTranslation(*language_);
    ApplyMainFormLanguage();
    static_cast<void>(
        RegisterShellExtension(ShellExtensionPath())); // a missing or failing library is ignored
    CreateAgentObjects();
    fileTypeWorker_ = std::make_unique<LocalFileTypeWorker>();
    proxyClient_->setFileTypeRegistration(
        MakeLocalFileTypeRegistration(*language_, GetClientDataFolder(), "JemAgent", *fileTypeWorker_));
    RxTrayIcon1->hide();
    frmUnitAuth = new TfrmUnitAuth(*language_, messages_, this);
    ReadFarmSettings(farm_);
    ShowFarmSettings();
    ApplySettingsTexts();
    shortcuts_ = std::make_unique<TTemporaryShortcuts>();

    // The applications page: the catalogue view, which makes the temporary shortcuts.
    auto* page = new QVBoxLayout(TabSheet4);
    page->setContentsMargins(0, 0, 0, 0);
    catalogueView = new TAppCatalogueView(*language_, messages_, shortcuts_.get(), {}, TabSheet4);
    page->addWidget(catalogueView);
    connect(catalogueView, &TAppCatalogueView::applicationOpened, this, &TfrmClientMain::OpenApplication);
    connect(catalogueView, &TAppCatalogueView::refreshClicked, this, &TfrmClientMain::spBtnRefreshClick);
}

void TfrmClientMain::ApplyMainFormLanguage() {
    ApplyLanguageFont(this, *language_,
                      {FontControlClass::Label, FontControlClass::Edit, FontControlClass::Button,
                       FontControlClass::CheckBox, FontControlClass::ComboBox, FontControlClass::TabSheet});
    ActMainForm->setText(T(*language_, "QELMainForm"));
    ActAbout->setText(T(*language_, "QelAbout"));
    ActExit->setText(T(*language_, "QELExit"));
}

void TfrmClientMain::ApplySettingsTexts() {
    const TLanguageStyle& l = *language_;
    setWindowTitle(T(l, "JEMCLIENTAGENTCAPTION"));
    // The tray icon and the desktop's lists name the agent as its windows do.
    RxTrayIcon1->setToolTip(T(l, "JEMCLIENTAGENTCAPTION"));
    QGuiApplication::setApplicationDisplayName(T(l, "JEMCLIENTAGENTCAPTION"));
    PageControl1->setTabText(PageControl1->indexOf(TabSheet1), T(l, "JEMAGNETTABHSEET1"));
    PageControl1->setTabText(PageControl1->indexOf(TabSheet4), T(l, "JEMAGENTTABHSEET4"));
    Label4->setText(T(l, "AGENTCONFIGLABEL4"));
    Label3->setText(T(l, "AGENTCONFIGLABEL3"));
    Label1->setText(T(l, "AGENTCONFIGLABEL1"));
    Label2->setText(T(l, "AGENTCONFIGLABEL2"));
    Label5->setText(T(l, "AGENTCONFIGLABEL5"));
    cbxAutoLogin->setText(T(l, "AGENTCONFIGAUTO"));
    Button2->setText(T(l, "AGENTCONNSERVER"));
    ApplyProxyLabelTexts(proxy, l);
    proxy.btnConnectProxyTest->setText(T(l, "AGENTCONFITEST"));
    chkAutoRun->setText(T(l, "AGENTSTARTAUTO"));
    btnOK->setText(T(l, "OKCAPTION"));
    btnCancel->setText(T(l, "CancelCap"));
    SetProxyTypeItems(proxy, l);
}

int TfrmClientMain::StartAgent() {
    // Requests of other processes wait until the start is over.
    RequestGate::Step step(requests_);
    if (terminating())
        return EndOnTermination();
    const int mode = GetStartMode(env_.arguments);
    qCDebug(lcAgent) << "start mode" << mode;
    // First which agent this is: the one that owns the monitor runs on; any other hands its
    // request over and ends. A plain start that finds an agent ends before it logs in, so it
    // sends nothing to the catalogue server.
    switch (TakeInstanceRole(mode)) {
    case InstanceRole::HandedOver:
        return handOverResult_; // the running agent showed a failure itself
    case InstanceRole::Failed:
        if (mode != kModePlain)
            ShowStartFailure(startFailure_);
        else if (!startFailure_.isEmpty())
            messages_.show(this, T(*language_, "QelAgnetInfo"), startFailure_, MessageIcon::Error);
        return -1;
    case InstanceRole::First:
        break;
    }
    // The first agent of the session: shortcuts a killed run left behind go before the login
    // shows the catalogue again.
    if (shortcuts_)
        shortcuts_->DeleteLeftoverShortcuts();
    if (mode == kModePlain) {
        const int result = LoginFlow();
        if (terminating())
            return EndOnTermination();
        if (result != 0) {
            RxTrayIcon1->hide();
            return result;
        }
        PageControl1->setCurrentWidget(TabSheet4);
        catalogueView->setFocus(Qt::OtherFocusReason);
    }
    const int handled = HandleStartRequest(mode);
    if (terminating())
        return EndOnTermination();
    if (handled >= 0) {
        qCDebug(lcAgent) << "start request handled:" << handled << "running";
        return handled;
    }
    ShowStartFailure();
    const int result = LoginFlow();
    return terminating() ? EndOnTermination() : result;
}

int TfrmClientMain::EndOnTermination() {
    qCDebug(lcAgent) << "termination requested: the agent ends";
    endsQuietly_ = true;
    return 0;
}

int TfrmClientMain::LoginFlow() {
    int result = -1;
    if (farm_.AutoLogin) {
        result = ConnectAndList();
        if (terminating())
            return -2;
        if (result < 0) {
            // A refusal says so: the stored password is typed again in the dialog.
            ShowConnectFailure();
            frmUnitAuth->MarkFailure(serverRefused_ ? TfrmUnitAuth::Failure::Password
                                                    : TfrmUnitAuth::Failure::Address);
        }
    }
    if (result == 0)
        return 0;
    // Only a refusal by the server counts as a failed attempt: a server that cannot be reached
    // says so and lets the user try again, however often.
    for (int attempt = 1; attempt <= kLoginAttempts;) {
        if (terminating())
            return -2;
        result = LoginDialogStep();
        if (result != -1 || terminating())
            break;
        frmUnitAuth->MarkFailure(serverRefused_ ? TfrmUnitAuth::Failure::Password
                                                : TfrmUnitAuth::Failure::Address);
        if (!serverRefused_) {
            ShowConnectFailure();
            continue;
        }
        QString text = FormatText(T(*language_, "ConnectDFailed"), {attempt});
        if (attempt == kLoginAttempts)
            text += QLatin1Char('\n') + T(*language_, "LogonGiveUp"); // the agent ends now
        messages_.show(this, T(*language_, "sInfoCaption"), text, MessageIcon::Error);
        ++attempt;
    }
    if (result == -1)
        std::fprintf(stderr, "JemAgent: the logon failed %d times; the agent ends.\n", kLoginAttempts);
    return result;
}

int TfrmClientMain::LoginDialogStep() {
    qCDebug(lcAgent) << "login dialog shown";
    frmUnitAuth->exec();
    if (!frmUnitAuth->confirmed() || terminating())
        return -2;
    // The dialog's values are tried first and saved only once they worked: a refused password
    // or a mistyped address never becomes what the next start uses.
    const TFarmSettings before = farm_;
    ReadLoginDialog(frmUnitAuth->edtFarmPwd->isModified());
    return TryNewSettings(before);
}

int TfrmClientMain::TryNewSettings(const TFarmSettings& before) {
    const int result = ConnectAndList();
    if (result != 0) {
        farm_ = before; // what the user typed stays in the fields for another try
        return result;
    }
    static_cast<void>(SaveFarmSettings()); // a failure is logged; the agent runs on them
    ShowFarmSettings();
    return 0;
}

void TfrmClientMain::ShowConnectFailure() {
    // The server's refusal is the account's fault, anything else the address's or the network's.
    if (serverRefused_)
        messages_.show(this, T(*language_, "ErrorCap"), T(*language_, "LogonRefused"), MessageIcon::Error);
    else
        messages_.show(this, T(*language_, "sInfoCaption"), T(*language_, "ConnectFailed"),
                       MessageIcon::Error);
}

void TfrmClientMain::RequestTermination() {
    terminating_ = true;
    // Dialogs run loops of their own: they end first, so the step that opened one returns
    // and sees the request.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
            dialog->reject();
    }
    ActExitExecute();
}

bool TfrmClientMain::terminating() const {
    return terminating_ || TerminationSignals::Requested();
}

bool TfrmClientMain::trayInUse() const {
    return RxTrayIcon1->inTray();
}

void TfrmClientMain::ActivateTrayIcon() {
    // Said once per process, whichever step shows the icon.
    static bool told = false;
    if (!told && !TrayIconHost::TrayAvailable()) {
        told = true;
        std::fprintf(stderr, "JemAgent: this desktop has no system tray; the main window stays shown "
                             "instead of hiding to the tray until a tray turns up.\n");
    }
    // A display without screens to show (offscreen) never gets a notification area.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    RxTrayIcon1->setIcon(windowIcon().isNull() ? QApplication::style()->standardIcon(QStyle::SP_ComputerIcon)
                                               : windowIcon());
    RxTrayIcon1->show();
}

void TfrmClientMain::HideMainWindow() {
    // Without a notification area a hidden window could not be brought back.
    if (trayInUse())
        hide();
}

void TfrmClientMain::RxTrayIcon1Activated(QSystemTrayIcon::ActivationReason reason) {
    // Status-notifier trays (KDE and others) report a click as one activation (Trigger) and
    // never a double click; other trays send a double click. Either shows the window.
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
        ActMainFormExecute();
}

void TfrmClientMain::ActMainFormExecute() {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TfrmClientMain::ActAboutExecute() {
    TfrmAbout about(*language_, *env_.opener, "JEMCLIENTAGENTCAPTION", this);
    about.exec();
}

void TfrmClientMain::ActExitExecute() {
    exitRequested_ = true;
    close();
    QCoreApplication::quit();
}

void TfrmClientMain::btnCancelClick() {
    HideMainWindow();
}

void TfrmClientMain::chkAutoRunClick(bool checked) {
    // When the entry could not be changed, the box shows how things stand.
    if (!ApplyAutoRunChoice(checked)) {
        const QSignalBlocker quiet(chkAutoRun);
        chkAutoRun->setChecked(IsAutoRunSet());
    }
}

void TfrmClientMain::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && trayInUse()) {
        // The minimise box hides the window to the tray instead of minimising it.
        QTimer::singleShot(0, this, [this] {
            setWindowState(windowState() & ~Qt::WindowMinimized);
            hide();
        });
    }
}

void TfrmClientMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormActivate();
}

void TfrmClientMain::FormActivate() {
    ShowFarmSettings();
    // Set the box without its click handler, so showing the state writes nothing.
    const QSignalBlocker quiet(chkAutoRun);
    chkAutoRun->setChecked(IsAutoRunSet());
}

void TfrmClientMain::closeEvent(QCloseEvent* event) {
    // The close box hides the window while the tray can bring it back: the agent goes on
    // serving its shortcuts and requests; Exit in the tray menu ends it.
    if (!exitRequested_ && !terminating() && trayInUse()) {
        event->ignore();
        hide();
        return;
    }
    if (!closing_) {
        closing_ = true;
        if (shortcuts_)
            shortcuts_->DeleteTemporaryShortcuts();
        RxTrayIcon1->hide();
    }
    event->accept();
    QCoreApplication::quit();
}

} // namespace jem
