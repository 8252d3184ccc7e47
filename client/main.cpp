// JemClientSession: runs one published application of a terminal server from a launch file.
// It is started by the launch stage JemClient (start/main.cpp), which replaces itself with
// this program (exec) when the launch does not go to a running client.
// usage: JemClientSession <launch file>
//        JemClientSession --start-app ID | --logoff | --key-inserted | --key-removed
#include "ChannelProcs.h"
#include "ClientPrograms.h"
#include "ClientRequests.h"
#include "EndOfSession.h"
#include "EngineLog.h"
#include "FileTypeRegistration.h"
#include "JemClientParts.h"
#include "LanguageStyle.h"
#include "MessageBoxes.h"
#include "ProgramIcon.h"
#include "QtDesktopGeometry.h"
#include "QtPlatformChoice.h"
#include "RdpControl.h"
#include "TfrmClientForm.h"

#include <QApplication>

#include <optional>

extern "C" void JEM_VARNIX_ENTRY(TChannelSendProc, TChannelReceiveProc*);
extern "C" void JEM_DOBREL_ENTRY(TChannelSendProc, TChannelReceiveProc*, uintptr_t);

namespace {

// The RDP engine stands where the control's installation stood: its outcome is not used.
[[nodiscard]] bool InstallControl() {
    return jem::RdpControl::EngineAnswers();
}

} // namespace

int main(int argc, char* argv[]) {
    // A request to a running client is sent without a window or a connection of its own.
    if (const std::optional<int> sent = jem::RunClientRequestCommand(argc, argv))
        return *sent;
    // Without a launch the client only registers the file types: no window, so no display is
    // needed (a widget application aborts without one).
    if (argc < 2) {
        jem::RegisterClientFileTypes(*jem::CreateLanguageStyle(), jem::LaunchStageProgram());
        return 0;
    }
    // The program's name to the desktop (the X11 window class among others) is the one the
    // user started, not this file's.
    QCoreApplication::setApplicationName(QStringLiteral("JemClient"));
    // The desktop entry the windows belong to (the Wayland app id, the X11 desktop-file hint).
    QGuiApplication::setDesktopFileName(QStringLiteral("jemclient"));
    jem::QuietEngineLogUnlessAsked();
    // The session bar, the full-screen session and seamless windows sit at screen places and
    // above other windows: under Wayland the desktop's X server serves them (docs/client.md).
    std::optional<jem::ScopedQtPlatform> platform(std::in_place, jem::WindowNeeds::PlaceAndTop);
    QApplication app(argc, argv);
    platform.reset();
    static_cast<void>(InstallControl()); // as the control's installation was: not a reason to stop
    QApplication::setApplicationDisplayName("JEMClient V3.0");
    QApplication::setWindowIcon(jem::ProgramIcon());
    QApplication::setQuitOnLastWindowClosed(false); // the main form's closing ends the program

    jem::DesktopMessageBoxes boxes;
    jem::JemClientParts parts(boxes);
    jem::QtDesktopGeometry desktop;
    const jem::TChannelMultiplexer::Plugins plugins{&JEM_VARNIX_ENTRY, &JEM_DOBREL_ENTRY};

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    jem::TfrmClientForm form(arguments, {boxes, parts, desktop, plugins});
    if (!form.FormCreate())
        return 0;
    form.FormShow();
    parts.CreateAboutForm();
    jem::EndOfSession endOfSession([&form] { form.EndSessionNow(); });
    form.StartRoutine();
    if (form.isClosed())
        return 0;
    return QApplication::exec();
}
