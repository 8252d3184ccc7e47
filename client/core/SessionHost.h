#pragma once

#include <QString>

#include <functional>

namespace jem {

// What the session event handler does to the rest of the client: the main form, its
// region, the channel receivers, the session bar and the sharing server.
class SessionHost {
public:
    virtual ~SessionHost() = default;
    virtual void closeMainForm() = 0;
    // True once the main form has closed, for whatever reason.
    virtual bool mainFormClosed() const = 0;
    virtual void setSessionRegion(bool show, bool hide) = 0;
    virtual void startHideBarTimer() = 0;
    virtual void registerChannelReceivers() = 0;
    virtual void unregisterShellHandler() = 0;
    virtual int extendedDisconnectReason() const = 0;
    // The user answered the server certificate's question "do not connect": the connection
    // that ends now ends because of that answer.
    virtual bool certificateRefusedByUser() const = 0;
    // The first logon is over: the control may reconnect a lost connection from now on.
    virtual void allowReconnect() = 0;

    // Sharing: release both IPC ends; open the server when there is one.
    virtual void releaseShareIPC() = 0;
    virtual void openShareServer() = 0;

    // The session bar, absent until the shell has started.
    virtual void showSessionBar() = 0;
    virtual void releaseSessionBar() = 0;
    virtual bool hasSessionBar() const = 0;
    // The bar's text shows the logged-off state.
    virtual void setSessionBarLoggedOff() = 0;

    virtual void setBusyCursor(bool busy) = 0;
    // Calls `resume` once `milliseconds` have passed, from the GUI thread's event loop; the
    // thread goes on meanwhile. Never called once the main form is gone.
    virtual void pause(int milliseconds, std::function<void()> resume) = 0;
};

} // namespace jem
