#include "JemClientParts.h"

#include "ClientPrograms.h"
#include "DesktopOpener.h"
#include "FarmSettings.h"
#include "FileTypeRegistration.h"
#include "LaunchDescriptor.h"
#include "LogoDownload.h"
#include "ProgramFolder.h"
#include "TfrmAbout.h"
#include "XwaylandDesktop.h"
#include "TfrmQELDropWindow.h"
#include "TfrmStepInfo.h"
#include "UsbKeyWatcher.h"

#include <QLabel>
#include <QLoggingCategory>

namespace jem {

Q_LOGGING_CATEGORY(lcClientParts, "jem.client.parts", QtWarningMsg)

namespace {
constexpr int kKeyInserted = 1;
constexpr int kKeyRemoved = 2;
} // namespace

JemClientParts::JemClientParts(MessageBoxes& boxes) : boxes_(boxes) {}
JemClientParts::~JemClientParts() = default;

void JemClientParts::RegisterFileTypes(const TLanguageStyle& language) {
    RegisterClientFileTypes(language, LaunchStageProgram()); // what opens launch files
}

int JemClientParts::CheckUsbKey(std::function<void(int change)> changed) {
    keyWatcher_ = std::make_unique<TUsbKeyWatcher>();
    connect(keyWatcher_.get(), &TUsbKeyWatcher::keyChanged, this,
            [changed](bool inserted) { changed(inserted ? kKeyInserted : kKeyRemoved); });
    return keyWatcher_->CheckUsbKey();
}

void JemClientParts::StartLogoDownload(const TLaunchDescriptor& launch, TfrmStepInfo& progress) {
    // The user's own proxy settings, as the agent keeps them.
    TFarmSettings farm{};
    ReadFarmSettings(farm);
    LogoDownloadSettings settings;
    settings.proxy = {farm.ProxyType, farm.ProxyServer.str(), farm.ProxyPort, farm.ProxyUser.str(),
                      farm.ProxyPwd.str()};
    settings.readBrowserProxy = &ReadBrowserProxy;
    logo_ = std::make_unique<TDownloadGIF>(launch.ClientLogoURL.str(), std::move(settings));
    QLabel* banner = &progress.banner();
    connect(logo_.get(), &TDownloadGIF::logoReady, banner, [banner](const QString& path) {
        if (!ShowLogo(*banner, path))
            qCDebug(lcClientParts) << "the logo could not be shown; the banner stays";
    });
    logo_->start();
}

} // namespace jem

namespace jem {

void JemClientParts::ShowSessionBar(const TLaunchDescriptor& launch, const TLanguageStyle& language,
                                    const SessionBarActions& actions) {
    if (bar_)
        return;
    bar_ = jem::ShowSessionBar(language, boxes_, launch.Session.Server_Name.str());
    KeepAboveFullScreenSession(bar_, fullScreenSession_);
    connect(bar_, &TfrmQELDropWindow::showSessionRequested, this, [this, actions] {
        actions.showMainForm();
        // The bar stays above the session window it brought up, window manager or not.
        if (bar_)
            bar_->raise();
    });
    connect(bar_, &TfrmQELDropWindow::disconnectRequested, this, actions.disconnect);
    connect(bar_, &TfrmQELDropWindow::logoffRequested, this, actions.sendLogoff);
    connect(bar_, &TfrmQELDropWindow::closeRequested, this, [actions] {
        actions.sendLogoff();
        actions.closeMainForm(); // at once, without waiting for the shell
    });
    TfrmQELDropWindow* bar = bar_;
    connect(bar_, &TfrmQELDropWindow::aboutRequested, this, [&language, bar] {
        // A child of the bar, so that the bar's closing dismisses it; held by pointer, as a
        // parent that goes away deletes its children.
        XdgOpener opener;
        QPointer<TfrmAbout> about = new TfrmAbout(language, opener, "QELCientCaption", bar);
        about->exec();
        delete about.data();
    });
}

void JemClientParts::ReleaseSessionBar() {
    if (!bar_)
        return;
    // The bar deletes itself once none of its boxes runs; from now on the client has none.
    TfrmQELDropWindow* bar = bar_;
    bar_.clear();
    bar->disconnect(this);
    bar->close();
}

void JemClientParts::SetSessionBarLoggedOff() {
    if (bar_)
        bar_->SetLoggedOff(true);
}

void JemClientParts::SetSessionBarReconnecting(bool reconnecting) {
    if (bar_)
        bar_->SetReconnecting(reconnecting);
}

void JemClientParts::OpenSessionBarMenu() {
    if (bar_)
        bar_->OpenMenuFromKeyboard();
}

void JemClientParts::SetFullScreenSession(QWidget* session) {
    fullScreenSession_ = session;
    KeepAboveFullScreenSession(bar_, session);
    // The session window was just shown: without a window manager that keeps the bar on top
    // (a bare X server, a session window shown late when no seamless partner answered) the
    // later window would cover it.
    if (bar_ && bar_->isVisible())
        bar_->raise();
}

} // namespace jem
