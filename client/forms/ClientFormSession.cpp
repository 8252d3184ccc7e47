// The main form's side of a running session: control events, window mode and region, the
// connection-bar timer, the session bar and the private requests.
#include "ClientParts.h"
#include "DesktopGeometry.h"
#include "LanguageStyle.h"
#include "MessageBoxes.h"
#include "ProgressTrace.h"
#include "SeamlessHostObject.h"
#include "TfrmClientForm.h"
#include "WindowMode.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QTimer>

namespace jem {

Q_LOGGING_CATEGORY(lcSeamlessMode, "jem.client.seamless", QtWarningMsg)

namespace {
// How long the server's seamless partner has after the shell started to say it is there.
constexpr int kPartnerWaitMs = 3000;
} // namespace

void TfrmClientForm::ConnectControlEvents() {
    // Events that arrive after the form closed (before the loop ends) change nothing.
    auto raise = [this](uint16_t code, int32_t parameter) {
        if (!closed_)
            events_->HandleSessionEvent(code, parameter);
    };
    connect(&MsRdpClient31, &RdpControl::connecting, this, [raise] { raise(kEventConnecting, 0); });
    connect(&MsRdpClient31, &RdpControl::connected, this, [this, raise] {
        if (reconnecting_) {
            reconnecting_ = false;
            services_.parts.SetSessionBarReconnecting(false);
        }
        raise(kEventConnected, 0);
    });
    // The control tries to get a lost connection back: the bar (the only visible part in
    // seamless mode) says so until it is back or given up.
    connect(&MsRdpClient31, &RdpControl::autoReconnecting, this, [this](int attempt, int attempts) {
        if (closed_)
            return;
        reconnecting_ = true;
        services_.parts.SetSessionBarReconnecting(true);
        TraceProgress("reconnecting " + std::to_string(attempt) + "/" + std::to_string(attempts));
    });
    connect(&MsRdpClient31, &RdpControl::disconnected, this,
            [raise](int reason) { raise(kEventDisconnected, reason); });
    connect(&MsRdpClient31, &RdpControl::fatalError, this,
            [raise](int code) { raise(kEventFatalError, code); });
    connect(&MsRdpClient31, &RdpControl::channelReceivedData, this,
            [this](const QString& channel, const QByteArray& data) {
                if (!closed_)
                    channels_.DispatchChannelData(&MsRdpClient31, channel, data);
            });
}

void TfrmClientForm::ApplyWindowMode(const TLaunchDescriptor& working) {
    const TSessionBlock& s = working.Session;
    const DesktopGeometry& desktop = services_.desktop;
    const WindowPlacement placement =
        ComputeWindowPlacement({s.Screen_FULL, s.Width, s.Height, s.Proportion}, desktop.virtualDesktop(),
                               desktop.primaryScreen(), desktop.workArea());
    Qt::WindowFlags flags = Qt::Window;
    if (!placement.border)
        flags |= Qt::FramelessWindowHint;
    if (s.Screen_FULL == 3)
        flags |= Qt::Tool;
    setWindowFlags(flags);
    if (placement.border) {
        // The place is the frame's corner (move), so the title bar is not pushed off the
        // screen above the work area as it is when the inner corner is given (setGeometry).
        resize(placement.geometry.size());
        move(placement.geometry.topLeft());
    } else {
        setGeometry(placement.geometry);
    }
    fullScreenGeometry_ = placement.fullScreen ? placement.geometry : QRect();
    fullScreenFlags_ = flags;
    // Full screen is the desktop's full-screen state, not only the screen's size: a window of
    // that size is still placed below panels and may be moved by the compositor.
    setWindowState(placement.fullScreen ? Qt::WindowFullScreen : Qt::WindowNoState);
    QSize remote = placement.fullScreen ? desktop.primaryScreen().size() : placement.geometry.size();
    if (remote.isEmpty()) // no screen reported
        remote = desktop.primaryScreen().size();
    controlAdapter_.setDesktopSize(remote);
}

void TfrmClientForm::SetSessionRegion(bool show, bool hide) {
    const TSessionBlock& s = launch_.Session;
    // Without a seamless partner the session is shown as in full-screen mode; taken out of full
    // screen, as a window.
    int mode = s.Screen_FULL == 3 && seamlessFallback_ ? 1 : s.Screen_FULL;
    if (windowed_)
        mode = 0;
    const QRegion region =
        SessionRegion(show, hide, mode, s.App_type_mode, geometry(), services_.desktop.workArea());
    if (region.isEmpty() || mode == 3) {
        TraceProgress("region empty");
        services_.parts.SetFullScreenSession(nullptr);
        QWidget::hide();
        return;
    }
    if (region == QRegion(rect()))
        clearMask();
    else
        setMask(region);
    QWidget::show();
    services_.parts.SetFullScreenSession(isFullScreen() ? this : nullptr);
    const QRect shown = region.boundingRect();
    TraceProgress("region visible " + std::to_string(shown.width()) + "x" + std::to_string(shown.height()));
}

void TfrmClientForm::ShowSessionWindow() {
    SetSessionRegion(true, false);
    // Shown already, it still has to come to the front: a local window may cover it.
    if (isVisible()) {
        raise();
        activateWindow();
    }
}

void TfrmClientForm::TimerHideBarTimer() {
    // The control's own connection bar, hidden once found; the control over FreeRDP has none.
    for (QObject* child : children()) {
        auto* window = qobject_cast<QWidget*>(child);
        if (window && qstrcmp(window->metaObject()->className(), "BBARCLASS") == 0) {
            window->setVisible(false);
            TimerHideBar.stop();
            return;
        }
    }
}

void TfrmClientForm::registerChannelReceivers() {
    channels_.RegisterChannelReceivers(launch_.Session.Screen_FULL, launch_.Session.App_type_mode,
                                       static_cast<uintptr_t>(winId()));
}

void TfrmClientForm::showSessionBar() {
    SessionBarActions actions;
    actions.showMainForm = [this] {
        if (launch_.Session.Screen_FULL == 3 && !seamlessFallback_)
            emit seamlessHost_->bringWindowsToFront();
        else
            ShowSessionWindow();
    };
    actions.disconnect = [this] { MsRdpClient31.Disconnect(); };
    actions.sendLogoff = [this] {
        // Not written: the channel is gone and the session's end is reported by the control.
        if (!shell_->SendShellText({}, kShellLogOff))
            TraceProgress("log-off not sent");
    };
    actions.closeMainForm = [this] { closeMainForm(); };
    // The session window keeps its taskbar entry (seamless sessions never had one): it is
    // what the user switches to, and a window without an entry is lost under a covering one.
    if (launch_.Session.Screen_FULL == 3)
        seamlessHost_->startPartnerWait(kPartnerWaitMs);
    services_.parts.ShowSessionBar(launch_, *language_, actions);
    if (!services_.parts.HasSessionBar())
        return;
    TraceProgress("session-bar created");
    // The connection went down during the waits of shell started, before there was a bar.
    if (reconnecting_) {
        services_.parts.SetSessionBarReconnecting(true);
        TraceProgress("session-bar reconnecting");
    }
}

void TfrmClientForm::ShowSessionWithoutPartner() {
    if (seamlessFallback_ || closed_)
        return;
    seamlessFallback_ = true;
    // A server without the partner is an ordinary one, not a fault: said only when asked for.
    qCInfo(lcSeamlessMode)
        << "no seamless partner answered on the server: the session is shown as in full-screen mode";
    TraceProgress("seamless partner missing");
    SetSessionRegion(true, false);
}

void TfrmClientForm::releaseSessionBar() {
    services_.parts.ReleaseSessionBar();
}

bool TfrmClientForm::hasSessionBar() const {
    return services_.parts.HasSessionBar();
}

void TfrmClientForm::setSessionBarLoggedOff() {
    services_.parts.SetSessionBarLoggedOff();
}

void TfrmClientForm::setBusyCursor(bool busy) {
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

void TfrmClientForm::pause(int milliseconds, std::function<void()> resume) {
    // The form as context: nothing runs once it is gone.
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, this, std::move(resume));
}

bool TfrmClientForm::OnStartApplicationRequest(const QByteArray& text) {
    const bool written = shell_->SendShellText(text.toStdString(), kShellStartApplication);
    // The user's launch: the window it opens may take the keyboard (docs/seamless.md, "Focus").
    if (written && launch_.Session.Screen_FULL == 3)
        emit seamlessHost_->applicationLaunched();
    return written;
}

bool TfrmClientForm::OnLogoffRequest() {
    const bool written = shell_->SendShellText({}, kShellLogOff);
    SetSessionRegion(false, true);
    return written;
}

void TfrmClientForm::OnUsbKeyChanged(int) {
    services_.boxes.show(nullptr, QString::fromStdString(language_->GetText("ErrorCap")),
                         QString::fromStdString(language_->GetText("NoIkeyError")), MessageIcon::Warning);
    OnLogoffRequest();
}

} // namespace jem
