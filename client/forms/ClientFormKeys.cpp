// The keys the client keeps for itself in a session, the switch between full screen and a
// window, and the window manager's close (Alt+F4) of the session window.
#include "ClientParts.h"
#include "LanguageStyle.h"
#include "MessageBoxes.h"
#include "ProgressTrace.h"
#include "RdpSessionWidget.h"
#include "TfrmClientForm.h"

#include <QCloseEvent>
#include <QPointer>

namespace jem {

namespace {
constexpr Qt::KeyboardModifiers kCtrlAlt = Qt::ControlModifier | Qt::AltModifier;
} // namespace

void TfrmClientForm::KeepClientKeys() {
    session_->setKeptCombinations({QKeyCombination(kCtrlAlt, Qt::Key_Return),
                                   QKeyCombination(kCtrlAlt, Qt::Key_Enter),
                                   QKeyCombination(kCtrlAlt, Qt::Key_Home)});
    connect(session_, &RdpSessionWidget::keptCombinationPressed, this, [this](QKeyCombination pressed) {
        if (closed_)
            return;
        if (pressed.key() == Qt::Key_Home)
            services_.parts.OpenSessionBarMenu();
        else
            ToggleFullScreen();
    });
}

void TfrmClientForm::ToggleFullScreen() {
    // Only a session shown full screen (or taken out of it) switches; a window stays a window.
    if (fullScreenGeometry_.isNull() || !isVisible())
        return;
    windowed_ = !windowed_;
    if (windowed_) {
        setWindowFlags(Qt::Window); // a frame, and a taskbar entry
        setWindowState(Qt::WindowMaximized);
    } else {
        setWindowFlags(fullScreenFlags_);
        setGeometry(fullScreenGeometry_);
        setWindowState(Qt::WindowFullScreen);
    }
    TraceProgress(windowed_ ? "full screen left" : "full screen entered");
    SetSessionRegion(true, false); // shows the window again and keeps the bar above it
    activateWindow();
    session_->setFocus();
}

void TfrmClientForm::closeEvent(QCloseEvent* event) {
    if (closed_) {
        event->accept();
        return;
    }
    // The user closes the session's window (the window manager's close, Alt+F4): asked, as
    // the bar asks, then disconnected; the applications keep running on the server, nothing
    // unsaved is lost. The disconnection ends the client.
    if (event->spontaneous() && isVisible()) {
        event->ignore();
        session_->dropHeldKeys(); // the Alt of Alt+F4 never reaches the server
        QPointer<TfrmClientForm> self(this);
        const MessageAnswer answer =
            services_.boxes.show(this, QString::fromStdString(language_->GetText("sInfoCaption")),
                                 QString::fromStdString(language_->GetText("QELDisconnect")),
                                 MessageIcon::Information, MessageButtons::YesNo);
        if (self && !closed_ && answer == MessageAnswer::Yes) {
            TraceProgress("window closed: disconnect");
            MsRdpClient31.Disconnect();
        }
        return;
    }
    FormClose();
    event->accept();
}

} // namespace jem
