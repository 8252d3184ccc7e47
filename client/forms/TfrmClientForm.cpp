/*
 * Runs the client's main form from launch file to exit. FormCreate builds the helpers and reads
 * the launch; StartRoutine then hands it to a running client or starts a connection of its own.
 * Both work on launch_, and whatever ends the client normally goes through closeMainForm, which
 * acts once. The end of the desktop session takes the shorter way of EndSessionNow.
 */
#include "TfrmClientForm.h"

#include "QtTranslation.h"

#include "CertificateTrust.h"
#include "RedirectionSettings.h"
#include "ClientParts.h"
#include "ClientRequests.h"
#include "DesktopGeometry.h"
#include "FarmSettings.h"
#include "IPC.h"
#include "IniFile.h"
#include "LanguageStyle.h"
#include "LaunchFile.h"
#include "LaunchFileRemoval.h"
#include "MessageBoxes.h"
#include "ProgramFolder.h"
#include "ProgressTrace.h"
#include "RdpSessionWidget.h"
#include "SeamlessHostObject.h"
#include "SharingRule.h"
#include "StartConnection.h"
#include "TextFormat.h"
#include "TfrmStepInfo.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QVBoxLayout>

#include <filesystem>
#include <unistd.h>

namespace jem {

Q_LOGGING_CATEGORY(lcClient, "jem.client", QtWarningMsg)

namespace {
QString qs(const std::string& s) {
    return QString::fromStdString(s);
}
} // namespace

// No language is loaded yet: until FormCreate makes language_, the certificate prompt's lookup
// gives an empty string.
TfrmClientForm::TfrmClientForm(QStringList arguments, Services services)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), arguments_(std::move(arguments)),
      services_(services), controlAdapter_(MsRdpClient31),
      // The question in the language of the program's texts, looked up when it is asked.
      certificatePrompt_(
          services.boxes,
          [this](const char* key) { return language_ ? qs(language_->GetText(key)) : QString(); }),
      channels_(controlAdapter_, services.plugins, &RegisterShellHandler) {
    setObjectName("frmClientForm");
    session_ = new RdpSessionWidget(MsRdpClient31, this);
    session_->setObjectName("MsRdpClient31");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(session_);
    seamlessHost_ = new SeamlessHostObject(*this, MsRdpClient31, [this] { ShowSessionWithoutPartner(); });
    KeepClientKeys();
}

TfrmClientForm::~TfrmClientForm() = default;

// Returns false so that FormCreate can close the form and report failure in one statement.
bool TfrmClientForm::endProgram() {
    closeMainForm();
    return false;
}

// True means that StartRoutine may follow; false means that the form has already been closed. The
// language comes first, because the progress window, the event handler and the messages below use
// it.
bool TfrmClientForm::FormCreate() {
    language_ = CreateLanguageStyle();
    InstallQtTranslation(*language_);
    auto text = [this](const char* key) { return qs(language_->GetText(key)); };

    progress_ = std::make_unique<TfrmStepInfo>(*language_, [this] { closeMainForm(); });
    progress_->setCancelCaption(text("CancelCap"));
    progress_->setWindowTitle(text("StepCaption"));
    progress_->loadBanner(qs(language_->GetImagePath("Img1")));

    TSessionEventHandler::Parts parts{launch_, *language_, services_.boxes, *progress_, *this, TimerLogon};
    events_ = std::make_unique<TSessionEventHandler>(parts);
    // Both functions read their members when called, not now: launch_ is filled only further down,
    // by ReadLaunchFile, so a Screen_FULL copied here would be the value from before the launch
    // was read.
    shell_ = std::make_unique<TShellChannel>(
        services_.desktop, [this] { return static_cast<int>(launch_.Session.Screen_FULL); },
        [this](uint16_t code, int32_t parameter) { events_->HandleSessionEvent(code, parameter); });
    TimerLogon.setHandler([this] { events_->TimerLogonTimer(); });
    TimerHideBar.setHandler([this] { TimerHideBarTimer(); });
    ConnectControlEvents();

    // Not a failure: StartRoutine still registers the file types before it closes the form.
    if (arguments_.isEmpty())
        return true; // the start routine ends the program

    const QString path = arguments_.first();
    const QFileInfo file(path);
    // A file that is missing or cannot be read (a folder, no permission) is not a launch: it
    // is said so, not taken for a damaged file.
    if (!file.isFile() || !file.isReadable()) {
        services_.boxes.show(nullptr, text("ErrorCap"), text("ErrReadJEM"), MessageIcon::Warning);
        return endProgram();
    }
    // From here on launch_ holds the launch. Recording it, the logo download, the window flag and
    // the key check all depend on its fields, so they come after a successful read.
    const IniFile ini = IniFile::load(path.toStdString());
    if (ReadLaunchFile(ini, launch_) != 0) {
        services_.boxes.show(nullptr, text("ErrorCap"), text("ErrReadJEM"), MessageIcon::Warning);
        return endProgram();
    }
    // A failure here is only logged; the connection does not depend on the record.
    if (RecordLastLaunch(launch_) != 0)
        qCWarning(lcClient) << "the launch could not be recorded in the settings file";
    services_.parts.StartLogoDownload(launch_, *progress_);
    if (launch_.Session.Screen_FULL == 3)
        setWindowFlag(Qt::Tool); // seamless: no taskbar entry

    // The key is looked for only with Auth_Type 2. Anything but 1 ends the program, so "not
    // present" (0) and "failure" (-1) give the same message. With NoClientParts, which answers -1,
    // such a launch cannot start.
    if (launch_.Farm.Auth_Type == 2 &&
        services_.parts.CheckUsbKey([this](int change) { OnUsbKeyChanged(change); }) != 1) {
        services_.boxes.show(nullptr, text("ErrorCap"), text("NoIkeyError"), MessageIcon::Warning);
        return endProgram();
    }
    return true;
}

void TfrmClientForm::FormShow() {
    SetSessionRegion(false, false);
}

void TfrmClientForm::StartRoutine() {
    services_.parts.RegisterFileTypes(*language_);
    if (arguments_.isEmpty()) {
        closeMainForm();
        return;
    }
    const QString caption =
        FormatText("[%s]\\%s", {qs(language_->GetText("QELRemoteConn")), qs(launch_.Session.App_name.str())});
    setWindowTitle(caption);
    progress_->setWindowTitle(caption);

    TSessionBlock& s = launch_.Session;
    // Applied before the sharing decision, which reads the same session block.
    ApplyApplicationTypeRule(s);
    // When TakeSharingPath returns true, the launch was handed over and the form is already
    // closed, so nothing may be started after it. On false this client connects by itself.
    if (OffersSharing(s) && TakeSharingPath())
        return;

    // Opened only by a client that goes on to connect; one that handed its launch over never gets
    // here.
    OpenRequestServer();
    // These go directly to the control, while StartConnection works through controlAdapter_ on the
    // same control. They are set first so that they are in place when the connection begins.
    MsRdpClient31.setCertificatePrompt(&certificatePrompt_);
    MsRdpClient31.setAcceptedCertificateFingerprint(
        AcceptedFingerprint(qs(s.ServerHost.str()), s.ServerPort));
    MsRdpClient31.setRedirectClipboard(ClipboardRedirectionOn());
    // The window mode is applied through a callback that is given the working descriptor, and a
    // connection that must end the client does so through closeMainForm, like the progress
    // window's cancel.
    ConnectionParts parts{controlAdapter_,
                          *progress_,
                          services_.boxes,
                          *language_,
                          ReadScramblerSettings(IniFile::load(ProgramFolder() + "Resource.ini")),
                          &ReadHardwareIdentity,
                          [this](const TLaunchDescriptor& working) { ApplyWindowMode(working); },
                          [this] { closeMainForm(); },
                          nullptr,
                          AllowedDeviceRedirections()};
    StartConnection(launch_, parts);
}

// May be called repeatedly and from several places, such as cancel, a failed start or the session
// bar; calls after the first do nothing.
void TfrmClientForm::closeMainForm() {
    if (closed_)
        return;
    FormClose();
}

void TfrmClientForm::FormClose() {
    // Set before the steps below, so that a closeMainForm call made from within one of them
    // returns at once.
    closed_ = true;
    // Deletes only when the launch asks for it. The check for arguments guards first(), which
    // needs a non-empty list.
    if (launch_.Session.Delete_After_Read && !arguments_.isEmpty())
        RemoveReadLaunchFile(arguments_.first().toStdString(), GetClientDataFolder());
    // Closing the share server also releases launches still waiting for this session, and giving
    // up the claim lets a later launch make its own.
    ReleaseShareIPC();
    TimerLogon.stop();
    TimerHideBar.stop();
    if (progress_)
        progress_->closeProgress();
    if (services_.parts.HasSessionBar())
        services_.parts.ReleaseSessionBar();
    hide();
    TraceProgress("main-form closed");
    QCoreApplication::exit(0); // not quit(): its Quit event is how the desktop session ends
}

// Does not go through FormClose or back to the event loop: _exit ends the process at once, without
// destructors or atexit handlers, so Disconnect has to come before it.
void TfrmClientForm::EndSessionNow() {
    TraceProgress("end of desktop session");
    MsRdpClient31.Disconnect();
    ::_exit(0);
}

} // namespace jem
