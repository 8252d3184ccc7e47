// JemAgent: the tray-resident client agent. See docs/agent.md for its arguments and files.
#include "ClientMain.h"
#include "DesktopOpener.h"
#include "MessageBoxes.h"
#include "TerminationSignals.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Client Agent For QEL5"));
    // The agent lives in the tray: closing a message box while the window is hidden must
    // not end it. Closing the main form ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    jem::DesktopMessageBoxes messages;
    jem::XdgOpener opener;
    jem::AgentEnvironment environment;
    environment.messages = &messages;
    environment.opener = &opener;
    environment.arguments = QApplication::arguments().mid(1);

    jem::TfrmClientMain form(std::move(environment));
    // SIGTERM, SIGINT and SIGHUP end the agent as its Exit command does, shortcuts removed.
    jem::TerminationSignals termination;
    QObject::connect(&termination, &jem::TerminationSignals::terminationRequested, &form,
                     [&form] { form.ActExitExecute(); });

    const int started = form.StartAgent();
    if (started != 0)
        return started == -2 ? 2 : 1; // 2: the login was cancelled, 1: it failed
    if (form.endsQuietly())
        return 0;
    form.show();
    return QApplication::exec();
}
