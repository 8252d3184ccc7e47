#pragma once

#include "SessionEventCodes.h"

#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>

class QWidget;

namespace jem {

class MessageBoxes;
class ProgressView;
class SessionHost;
class SessionTimer;
class TLanguageStyle;
struct TLaunchDescriptor;

// The one routine every stage of a launch goes through: it moves the progress window, shows
// the messages of failures, shows the session and ends the client. GUI thread only.
// Events are handled one after the other in the order they arrive: one that arrives while
// another is handled (its message box runs an event loop) waits until that one is done, and
// is dropped when the main form closed meanwhile. Shell started waits twice without holding
// the GUI thread; events that arrive during its waits are handled after its last step, too.
class TSessionEventHandler {
public:
    struct Parts {
        const TLaunchDescriptor& launch;
        const TLanguageStyle& language;
        MessageBoxes& boxes;
        ProgressView& progress;
        SessionHost& host;
        SessionTimer& timerLogon;
        QWidget* dialogParent = nullptr;
    };

    explicit TSessionEventHandler(Parts parts);
    ~TSessionEventHandler();
    TSessionEventHandler(const TSessionEventHandler&) = delete;
    TSessionEventHandler& operator=(const TSessionEventHandler&) = delete;

    void HandleSessionEvent(uint16_t code, int32_t parameter);
    // TimerLogon's tick.
    void TimerLogonTimer();

    uint16_t lastEvent() const { return lastEvent_; }
    bool loggedOn() const { return loggedOn_; }
    // The steps of shell started are under way (between its waits).
    bool shellStartedRunning() const { return shellStartedRunning_; }

private:
    struct HandlingEnd;
    void dispatch(uint16_t code, int32_t parameter);
    void handlePending();
    void connecting();
    void connected();
    void shellCheck(int32_t result);
    void logonTimedOut();
    void loggedOff();
    void shellStarting();
    void shellStarted();
    // The next step of shell started, after its wait; `last` ends the steps.
    void afterPause(std::function<void()> step, bool last);
    void endShellStarted();
    void reconnected();
    [[nodiscard]] bool disconnected(int32_t reason); // false: the last event stays as it was
    void fatalError(int32_t code);

    void showRegionAsStarted();
    void warn(const char* textKey, const char* captionKey = "ErrorCap");
    // The message of a connection's end, with the server it was to on a line of its own: the
    // reason texts do not say which one.
    QString WithServerNamed(const QString& message) const;
    QString text(const char* key) const;

    Parts p_;
    std::deque<std::pair<uint16_t, int32_t>> pending_; // arrived while another was handled
    bool handling_ = false;
    bool shellStartedRunning_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true); // steps left to the host see it
    uint16_t lastEvent_ = 0;
    bool loggedOn_ = false;
};

} // namespace jem
