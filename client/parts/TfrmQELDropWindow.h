#pragma once

#include "SessionBarRegistry.h"

#include <QPoint>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QLabel;
class QMenu;

namespace jem {

class MessageBoxes;
class TLanguageStyle;

// The session bar (unit UnitDrop): a small frameless, always-on-top window without a taskbar
// entry that names the server and the session's state; its menu shows the session,
// disconnects, logs off, closes the client or opens the About box. The actions reach the
// client as signals, after the user confirmed where the bar asks. The bar deletes itself
// when it is closed (hold it in a QPointer), but never under one of its own modal loops (a
// question or the About box): closed there, it hides at once, dismisses the box, emits
// nothing more and goes once the loop has returned. Its window class is "TfrmQELDropWindow"
// (WM_CLASS on X11); other clients find it through its record in TSessionBarRegistry.
class TfrmQELDropWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;
    static constexpr int kHeight = 20;
    static constexpr int kLabelWidth = kWidth - 18 - 2 * 1 - 9; // the panel, two lines, the gap
    static constexpr int kMarginRight = 3; // a bar grown for its text keeps off the screen's edge

    TfrmQELDropWindow(const TLanguageStyle& style, MessageBoxes& boxes, std::string serverName,
                      std::filesystem::path registryFolder = TSessionBarRegistry::DefaultFolder());
    ~TfrmQELDropWindow() override;

    // The session text with GetText("ConnectedState") (false) or GetText("LogoffState") (true).
    void SetLoggedOff(bool loggedOff);
    // GetText("ReconnectingState") while the control tries to get a lost connection back,
    // GetText("ConnectedState") again once it did.
    void SetReconnecting(bool reconnecting);

    // The menu under the bar's picture with its first item chosen, for the arrow keys and
    // Enter: the bar reached from the keyboard.
    void OpenMenuFromKeyboard();

    QMenu* popupMenu() const { return PopupMenu1; }
    QLabel* infoLabel() const { return lblInfo; }

signals:
    void showSessionRequested();
    void disconnectRequested(); // confirmed: call the control's Disconnect
    void logoffRequested();     // confirmed: send the log-off record
    void closeRequested();      // confirmed: send the log-off record and close the main form
    void aboutRequested();      // show the About box modally

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend TfrmQELDropWindow* ShowSessionBar(const TLanguageStyle&, MessageBoxes&, const std::string&,
                                             const std::filesystem::path&);
    void SetActionCaptions();
    void SetStateText(const char* stateKey);
    // The bar as wide as a text of `textWidth` needs, within the work area.
    void FitWidthTo(int textWidth);
    [[nodiscard]] bool Confirm(const char* textKey);
    // Runs `loop` (which opens a modal box) with the bar's closing deferred until it returns;
    // false when the bar was closed meanwhile, so the action must not go on.
    [[nodiscard]] bool RunModal(const std::function<void()>& loop);
    void ActionShowExecute();
    void ActionDisconnectExecute();
    void ActionLogoffExecute();
    void ActionCloseExecute();
    void ActionAboutExecute();
    void PublishPlace();

    const TLanguageStyle& style_;
    MessageBoxes& boxes_;
    std::string serverName_;
    std::unique_ptr<TSessionBarRegistry> registry_;
    QWidget* Panel1;
    QLabel* Image1;
    QLabel* lblInfo;
    QWidget* Shape1;
    QWidget* Shape2;
    QWidget* Shape3;
    QWidget* Shape4;
    QWidget* Shape5;
    QMenu* PopupMenu1;
    QAction* ActionShow;
    QAction* ActionDisconnect;
    QAction* ActionLogoff;
    QAction* ActionClose;
    QAction* ActionAbout;
    int modalLoops_ = 0;        // the bar's own modal loops now running
    bool closePending_ = false; // closed while one of them ran
    bool dragging_ = false;
    QPoint dragOffset_;
};

// Creates and places the bar: width 420 (wider when its text needs it), height 20, 3 below the work area's
// top, work-area width - 420 - 100 right of its left edge (DesktopWorkArea: below a panel at the top), or
// directly below the newest other bar and left-aligned with it; shows it with the
// connected text and publishes its place for the next client.
TfrmQELDropWindow*
ShowSessionBar(const TLanguageStyle& style, MessageBoxes& boxes, const std::string& serverName,
               const std::filesystem::path& registryFolder = TSessionBarRegistry::DefaultFolder());

} // namespace jem
