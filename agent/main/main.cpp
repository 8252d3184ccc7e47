// JemAgent: the tray-resident client agent. See docs/agent.md for its arguments and files.
#include "ClientMain.h"
#include "DesktopOpener.h"
#include "MessageBoxes.h"
#include "ProgramIcon.h"
#include "QtPlatformChoice.h"
#include "TerminationSignals.h"

#include <QApplication>

#include <optional>

int main(int argc, char** argv) {
    // The program's arguments are its own: Qt sees none of them, so an application id such as
    // "-reverse" or "-stylesheet=..." is never taken for a Qt option.
    int qtArgc = 1;
    // The agent's windows are ordinary ones and its tray icon: it runs natively everywhere.
    std::optional<jem::ScopedQtPlatform> platform(std::in_place, jem::WindowNeeds::Ordinary);
    // The desktop entry the windows belong to (the Wayland app id, the X11 desktop-file hint).
    QGuiApplication::setDesktopFileName(QStringLiteral("jemagent"));
    QApplication app(qtArgc, argv);
    platform.reset();
    // A termination request counts from here on, also before the message loop runs (until
    // now the signals' default action ends the process).
    jem::TerminationSignals termination;
    // The product's name, as the windows show it (the display name follows the language).
    QApplication::setApplicationName(QStringLiteral("JEM Client Agent"));
    QApplication::setWindowIcon(jem::ProgramIcon()); // windows and the tray, in every size
    // The agent lives in the tray: closing a message box while the window is hidden must
    // not end it. Closing the main form ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    jem::DesktopMessageBoxes messages;
    jem::XdgOpener opener;
    jem::AgentEnvironment environment;
    environment.messages = &messages;
    environment.opener = &opener;
    for (int i = 1; i < argc; ++i)
        environment.arguments << QString::fromLocal8Bit(argv[i]);

    jem::TfrmClientMain form(std::move(environment));
    // SIGTERM, SIGINT and SIGHUP end the agent as its Exit command does, shortcuts removed, at
    // any stage: dialogs of the start close, the start stops and the message loop is not entered.
    QObject::connect(&termination, &jem::TerminationSignals::terminationRequested, &form,
                     [&form] { form.RequestTermination(); });

    const int started = form.StartAgent();
    if (form.terminating()) {
        form.close();
        return 0;
    }
    if (started != 0)
        return started == -2 ? 2 : 1; // 2: the login was cancelled, 1: it failed
    if (form.endsQuietly())
        return 0;
    form.show();
    return QApplication::exec();
}
