/*
 * In-memory doubles for the client's control, timer, window and desktop interfaces, so that
 * session logic can run in a test without a server, a screen or real waiting. Calls made by the
 * code under test end up as text in ordered lists that a test compares, while the answers it gets
 * back come from public fields the test sets beforehand. Time moves when the test says so: through
 * tick() for the timer, and through elapse() or elapseAll() for pauses. The timer and the pause
 * clock are independent, so advancing one does not fire the other.
 */
#pragma once

#include "DesktopGeometry.h"
#include "LanguageStyle.h"
#include "ProgressView.h"
#include "SessionHost.h"
#include "SessionTimer.h"
#include "TerminalControl.h"

#include <QStringList>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace jem::test {

// The shipped language files, English.
inline std::unique_ptr<TLanguageStyle> shippedLanguage() {
    // Needs JEM_SOURCE_DIR in the environment. The trailing slash matters, since the file name is
    // appended directly and the same string is passed on as the folder.
    const std::string data = std::string(std::getenv("JEM_SOURCE_DIR")) + "/data/";
    return TLanguageStyle::Create(data + "Resource.ini", 1033, data);
}

// Every call as "member value", in order.
class FakeControl : public TerminalControl {
public:
    QStringList calls;
    QStringList sent; // "channel|data"
    int extendedReason = 0;
    bool channelOpen = true;
    QString refuse; // a member that throws like a refused property

    void CreateVirtualChannels(const QString& n) override { call("CreateVirtualChannels", n); }
    void SetVirtualChannelOptions(const QString& n, quint32 o) override {
        // Both arguments share one entry; the prefix is added after upper-casing, so 0xc0 on
        // channel X gives "SetVirtualChannelOptions X 0xC0".
        call("SetVirtualChannelOptions", n + " 0x" + QString::number(o, 16).toUpper());
    }
    void setEnableAutoReconnect(bool on) override { call("EnableAutoReconnect", on); }
    void setServer(const QString& v) override { call("Server", v); }
    void setRDPPort(int v) override { call("RDPPort", v); }
    void setUserName(const QString& v) override { call("UserName", v); }
    void setClearTextPassword(const QString& v) override { call("ClearTextPassword", v); }
    void setDomain(const QString& v) override { call("Domain", v); }
    void setStartProgram(const QString& v) override { call("StartProgram", v); }
    void setMaximizeShell(int v) override { call("MaximizeShell", v); }
    void setColorDepth(int v) override { call("ColorDepth", v); }
    void setPerformanceFlags(quint32 v) override {
        call("PerformanceFlags", "0x" + QString::number(v, 16).toUpper());
    }
    void setRedirectDrives(bool on) override { call("RedirectDrives", on); }
    void setRedirectPrinters(bool on) override { call("RedirectPrinters", on); }
    void setRedirectPorts(bool on) override { call("RedirectPorts", on); }
    void setRedirectSmartCards(bool on) override { call("RedirectSmartCards", on); }
    void setAudioRedirectionMode(int v) override { call("AudioRedirectionMode", v); }
    void setContainerHandledFullScreen(int v) override { call("ContainerHandledFullScreen", v); }
    void setFullScreen(bool on) override { call("FullScreen", on); }
    void setPluginDlls(const QString& v) override { call("PluginDlls", v); }
    void setDesktopSize(const QSize& s) override {
        call("DesktopSize", QString("%1x%2").arg(s.width()).arg(s.height()));
    }
    // The empty value must be a QString: a plain "" would convert to bool and be recorded as
    // "false". The entry keeps its separator, so it reads "Connect " with a trailing space.
    void Connect() override { call("Connect", QString()); }
    void Disconnect() override { call("Disconnect", QString()); }
    bool SendOnVirtualChannel(const QString& channel, const QByteArray& data) override {
        // Recorded even when channelOpen is false, so a test can see an attempt that failed. It
        // bypasses call(), so `refuse` has no effect here and `calls` gets no entry.
        sent << channel + "|" + QString::fromLatin1(data);
        return channelOpen;
    }
    int ExtendedDisconnectReason() const override { return extendedReason; }

    // The members called, without values.
    QStringList members() const {
        QStringList m;
        for (const QString& c : calls)
            m << c.section(' ', 0, 0);
        return m;
    }
    // Gives the value of the first matching call, so a later change of the same member does not
    // show. Inner spaces survive: "StartProgram a b" yields "a b". An empty value yields "",
    // distinct from "<unset>".
    QString value(const QString& member) const {
        for (const QString& c : calls)
            if (c.section(' ', 0, 0) == member)
                return c.section(' ', 1);
        return "<unset>";
    }

private:
    void call(const char* member, const QString& v) {
        // Checked before recording, so a refused call leaves no entry in `calls`.
        if (refuse == member)
            throw std::invalid_argument("refused");
        calls << QString(member) + " " + v;
    }
    void call(const char* member, bool on) { call(member, QString(on ? "true" : "false")); }
    void call(const char* member, int v) { call(member, QString::number(v)); }
};

// A repeating timer driven by hand: tick() leaves it active until the handler or the test stops
// it.
class FakeTimer : public SessionTimer {
public:
    std::function<void()> onTick;
    bool active = false;
    // Counts changes from stopped to running, not calls of start().
    int starts = 0;
    void setHandler(std::function<void()> h) override { onTick = std::move(h); }
    void start() override {
        if (active)
            return; // enabling a running timer does nothing
        active = true;
        ++starts;
    }
    void stop() override { active = false; }
    bool isActive() const override { return active; }
    // One interval passes.
    void tick() {
        if (active && onTick)
            onTick();
    }
};

// Records what the user would see and what the client does, as one ordered log.
class FakeSession : public ProgressView, public SessionHost {
public:
    // Shared by both interfaces, so the order between progress output and host actions can be
    // checked too.
    QStringList log;
    bool bar = false;
    int extendedReason = 0;
    // Derived from the log, so clearing the log also makes the form count as open again.
    bool closed() const { return log.contains("close"); }

    void showProgress() override { log << "show"; }
    void closeProgress() override { log << "hide"; }
    void setStatus(const char* key) override { log << QString("status %1").arg(key); }
    void setProgress(int p) override { log << QString("progress %1").arg(p); }
    void repaintStatus() override { log << "repaint"; }

    void closeMainForm() override { log << "close"; }
    // With formStaysOpen set, the request is still logged and closed() is true, but the code under
    // test is told that the form is open.
    bool mainFormClosed() const override { return closed() && !formStaysOpen; }
    bool formStaysOpen = false; // the form ignores its closing
    void setSessionRegion(bool show, bool hide) override {
        log << QString("region %1 %2").arg(show ? "show" : "-", hide ? "hide" : "-");
    }
    void startHideBarTimer() override { log << "hidebar-timer"; }
    void registerChannelReceivers() override { log << "register"; }
    void unregisterShellHandler() override { log << "unregister"; }
    int extendedDisconnectReason() const override { return extendedReason; }
    bool certificateRefused = false;
    bool certificateRefusedByUser() const override { return certificateRefused; }
    void allowReconnect() override { log << "allow-reconnect"; }
    void releaseShareIPC() override { log << "release-ipc"; }
    void openShareServer() override { log << "open-share"; }
    void showSessionBar() override {
        bar = true;
        log << "bar";
    }
    void releaseSessionBar() override {
        bar = false;
        log << "release-bar";
    }
    bool hasSessionBar() const override { return bar; }
    void setSessionBarLoggedOff() override { log << "bar-logged-off"; }
    void setBusyCursor(bool busy) override { log << (busy ? "busy" : "normal"); }
    void pause(int ms, std::function<void()> resume) override {
        log << QString("pause %1").arg(ms);
        // Never runs `resume` at once, even for 0 ms; it waits for elapse(). Equal due times keep
        // the order in which they were added.
        due.emplace(now + ms, std::move(resume));
    }

    // The fake clock: `ms` pass, and what was due meanwhile runs in its order.
    void elapse(int ms) {
        const int until = now + ms;
        while (!due.empty() && due.begin()->first <= until) {
            auto next = due.begin();
            // The clock stands at the entry's own time while it runs, so a nested pause counts
            // from there. From 0, elapse(200) with a pause of 100 that asks for 50 more runs them
            // at 100 and 150, then ends at 200.
            now = next->first;
            auto resume = std::move(next->second);
            // Taken out before it runs, because the callback may add entries to the map.
            due.erase(next);
            resume();
        }
        now = until;
    }
    // Until nothing waits any more.
    void elapseAll() {
        // Jumps from one due time to the next, including pauses added on the way; callbacks that
        // keep pausing would make this loop endless.
        while (!due.empty())
            elapse(due.begin()->first - now);
    }
    int now = 0;
    std::multimap<int, std::function<void()>> due;
};

// Defaults describe one 1920x1080 screen whose work area leaves 40 rows free at the bottom, with
// no tray area until a test sets one.
class FakeDesktop : public DesktopGeometry {
public:
    QRect desktop{0, 0, 1920, 1080};
    QRect primary{0, 0, 1920, 1080};
    QRect work{0, 0, 1920, 1040};
    std::optional<TrayArea> tray;
    QRect virtualDesktop() const override { return desktop; }
    QRect primaryScreen() const override { return primary; }
    QRect workArea() const override { return work; }
    std::optional<TrayArea> trayArea() const override { return tray; }
    double ratio = 1.0;
    double devicePixelRatio() const override { return ratio; }
};

} // namespace jem::test
