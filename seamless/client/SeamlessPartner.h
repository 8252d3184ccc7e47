#pragma once

#include "ChannelProcs.h"
#include "SeamlessMessages.h"
#include "WindowModel.h"
#include "WindowPace.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace jem {

class RemoteWindow;
class SeamlessHost;

// The client's half of the seamless partner: reads the server's messages on "CSML", keeps
// one local window per remote top-level window, and sends back what happens to them
// locally. Lives as a child of the client's host object, so it goes with the main form.
// GUI thread only.
//
// The server decides what its windows show, never what the local desktop does: the windows
// it may have are bounded (ClientLimits.h), and its focus moves the local keyboard only where
// the user just worked in the session, or once after the user launched an application;
// otherwise the window asks for the user's attention.
class SeamlessPartner : public QObject {
    Q_OBJECT
public:
    SeamlessPartner(QObject* hostObject, SeamlessHost& host);
    ~SeamlessPartner() override;

    // The partner of the running client, or null.
    static SeamlessPartner* current();
    void setSend(TChannelSendProc send) { send_ = send; }
    // One "CSML" message of the partner, as the client delivered it.
    void receive(const char* data);
    // Says hello to the server's partner, which answers with its state.
    void sayHello();

    // For the windows.
    QImage sessionPicture() const;
    void sendMouse(quint16 flags, QPoint at);
    // A key typed into the local window of `id`: the session gets it in that window.
    void sendKey(uint32_t id, bool down, quint32 keycode);
    void requestMoveResize(uint32_t id, const QRect& rect);
    void requestClose(uint32_t id);
    void requestState(uint32_t id, seamless::WindowState state);
    void localActivation(uint32_t id);
    // The user clicked or typed in a window of the session.
    void userInput() { lastInput_.start(); }

    const seamless::WindowModel& model() const { return model_; }
    RemoteWindow* window(uint32_t id) const;
    // The session picture's size in its device pixels: no local window is larger.
    QSize desktopSize() const;

    // What the client refused or held back of the server's wishes, logged once per session.
    enum class Refusal { TooManyWindows, TooFast, LargerThanTheDesktop, FocusNotGiven };
    void refused(Refusal what);

private slots:
    void onPictureChanged(const QRect& area);
    void bringWindowsToFront();
    // The user launched an application of this session.
    void applicationLaunched();

private:
    void send(const seamless::Message& message);
    void reflect(const seamless::WindowModel::Changes& changes);
    void restack();
    void raiseInServerOrder(const std::function<bool(uint32_t)>& which);
    // Local windows for the remote windows waiting for one, as the pace allows; true when it
    // made one (and then restacked and followed the focus).
    bool makeWaitingWindows();
    // A new local window for the known remote window `id`, shown at its place.
    void makeWindow(uint32_t id, QPoint origin);
    void applyOwner(uint32_t id);
    void focusChanged();
    // Gives the server's focused window the keyboard when the user gave it, otherwise has it
    // ask for attention.
    void followFocus();
    bool sessionHasKeyboard() const;
    bool userJustWorkedInTheSession() const;
    bool launchFocusFor(uint32_t id);
    void releaseKeys();

    SeamlessHost& host_;
    TChannelSendProc send_ = nullptr;
    seamless::WindowModel model_;
    std::map<uint32_t, std::unique_ptr<RemoteWindow>> windows_;
    bool answered_ = false;
    // The session hands keys to its focused window, which need not be the one whose local window
    // has them: the server is asked to focus that one, and the keys wait for its focus message
    // (or a short time, for a server that does not say).
    struct Key {
        bool down;
        quint32 keycode;
    };
    uint32_t keysFor_ = 0; // the window the keys go to, once asked
    std::vector<Key> heldKeys_;
    QTimer keyWait_;
    // Remote windows without a local one yet (new ones, or ones made anew elsewhere), oldest
    // first, and the pace at which they get one.
    std::vector<uint32_t> waiting_;
    seamless::WindowPace pace_;
    QTimer paceTimer_;
    // The user's last launch, and the windows that appeared since while its focus is open.
    QElapsedTimer launchedAt_;
    QElapsedTimer lastInput_;
    QElapsedTimer activeWindowWent_; // the window of the session with the keyboard went
    std::set<uint32_t> sinceLaunch_;
    bool launchFocusOpen_ = false;
    uint32_t alerted_ = 0; // the focused window that asked for attention
    std::set<Refusal> refusedOnce_;
};

} // namespace jem
