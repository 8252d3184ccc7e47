/*
 * Checks and collects the connection's settings, runs one session at a time and turns its reports
 * into signals. The setters only change settings_; Connect() completes a copy of it with drives,
 * plug-ins, screen scale and keyboard layout and gives that to a new RdpSession, so later changes
 * wait for the next Connect(). Reports come back through SessionBridge, and the one that ends a
 * session also destroys it, which makes the control ready to connect again. The frame buffer and
 * the bridge outlive the single session.
 */
#include "RdpControl.h"

#include "AddinHost.h"
#include "DisplayScale.h"
#include "DriveShares.h"
#include "FrameBuffer.h"
#include "RdpSession.h"
#include "SharedDrives.h"

#include <freerdp/locale/locale.h>

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>

#include <algorithm>

namespace jem {

namespace rdp {

// Turns the worker's reports into the control's signals (already on the GUI thread).
class SessionBridge : public SessionEvents {
public:
    explicit SessionBridge(RdpControl& control) : control_(control) {}
    void sessionConnected() override {
        // Set before the signal, so that isConnected() is already right in its handlers; this also
        // runs after each successful reconnection.
        control_.connected_ = true;
        emit control_.connected();
    }
    void sessionReconnecting(int attempt, int attempts) override {
        // Only the flag changes: session_ stays, since the same session makes the attempts.
        control_.connected_ = false;
        emit control_.autoReconnecting(attempt, attempts);
    }
    void sessionDisconnected(DisconnectOutcome outcome) override {
        // This destroys the session whose queued call is running. The bridge survives because the
        // control owns it.
        control_.onDisconnected(outcome.reason, outcome.extendedReason);
    }
    void sessionFatalError(int errorCode) override { control_.onFatalError(errorCode); }
    void sessionChannelData(const QString& channel, const QByteArray& message) override {
        emit control_.channelReceivedData(channel, message);
    }
    void sessionFrameChanged(const QRect& area) override { emit control_.frameChanged(area); }
    CertificateAnswer sessionAskCertificate(const CertificateQuestion& question) override {
        return control_.askCertificate(question);
    }

private:
    RdpControl& control_;
};

} // namespace rdp

namespace {

constexpr int kMaxStartProgram = 255; // the alternate shell field of the Client Info PDU
// The protocol's name field has eight bytes, the last one for the closing zero.
constexpr int kMaxChannelName = 7;

// For a program in /usr/bin these are /usr/bin and /usr/lib/jem.
QStringList defaultPluginFolders() {
    const QString exeFolder = QCoreApplication::applicationDirPath();
    return {exeFolder, QDir(exeFolder).filePath("../lib/jem")};
}

constexpr DWORD kUsEnglishLayout = 0x409;

// FreeRDP's table from local X11 keycodes to scancodes, filled once; the local layout it found.
// Only on an X display is FreeRDP left to find the layout (from the server's keyboard
// description); elsewhere it would run `xprop` and `setxkbmap`, which print their failure on
// the client's standard error, so it is given the layout of the system's locale or US English.
uint32_t localKeyboardLayout() {
    // Found once per process: a layout the user switches to later is not noticed.
    static const uint32_t layout = [] {
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            return rdp::DetectKeyboardLayout(0);
        DWORD fromLocale = 0;
        freerdp_detect_keyboard_layout_from_system_locale(&fromLocale);
        return rdp::DetectKeyboardLayout(fromLocale != 0 ? fromLocale : kUsEnglishLayout);
    }();
    return layout;
}

} // namespace

RdpControl::RdpControl(QObject* parent)
    : QObject(parent), frame_(std::make_shared<rdp::FrameBuffer>()),
      bridge_(std::make_unique<rdp::SessionBridge>(*this)) {}

RdpControl::~RdpControl() {
    session_.reset(); // stops and joins the worker; its queued events die with this object
}

void RdpControl::setRDPPort(int port) {
    // A refused value throws before anything is stored, so the earlier port stays.
    if (port < 1 || port > 65535)
        throw RdpPropertyError("RDPPort out of range");
    settings_.port = port;
}

void RdpControl::setStartProgram(const QString& command) {
    if (command.size() > kMaxStartProgram)
        throw RdpPropertyError("StartProgram longer than 255 characters");
    settings_.startProgram = command;
}

void RdpControl::setColorDepth(int bitsPerPixel) {
    switch (bitsPerPixel) {
    case 8:
    case 15:
    case 16:
    case 24:
    case 32:
        settings_.colorDepth = bitsPerPixel;
        return;
    default:
        throw RdpPropertyError("unsupported ColorDepth");
    }
}

void RdpControl::setPerformanceFlags(quint32 flags) {
    // Kept apart from the value because 0 is a valid choice: without this mark the session leaves
    // FreeRDP's own performance flags alone.
    settings_.performanceFlagsSet = true;
    settings_.performanceFlags = flags;
}

void RdpControl::setAutoReconnectWindow(int windowMs, int pauseMs) {
    // Negative values become 0, and a window of 0 gives up before the first attempt. The window
    // also limits each attempt: 20000 ms with 4 retries allows at most 5000 ms for one.
    settings_.autoReconnectWindowMs = std::max(0, windowMs);
    settings_.autoReconnectPauseMs = std::max(0, pauseMs);
}

void RdpControl::LogonCompleted() {
    // The permission goes to the running session and is not kept here, so a call before Connect()
    // has no effect.
    if (session_)
        session_->allowReconnect();
}

void RdpControl::setAudioRedirectionMode(int mode) {
    if (mode < 0 || mode > 2)
        throw RdpPropertyError("AudioRedirectionMode out of range");
    settings_.audioRedirectionMode = mode;
}

void RdpControl::CreateVirtualChannels(const QString& names) {
    // Built apart from the settings, so a bad name leaves the earlier list whole. "A,,B" gives two
    // channels, but "A, ,B" throws, as the blank part is empty once trimmed.
    std::vector<VirtualChannelSetting> channels;
    for (const QString& raw : names.split(',', Qt::SkipEmptyParts)) {
        const QString name = raw.trimmed();
        bool ascii = true;
        // Only codes 33 to 126 pass, so the later conversion to Latin-1 loses nothing.
        for (QChar ch : name)
            ascii = ascii && ch.unicode() > 32 && ch.unicode() < 127;
        if (name.isEmpty() || name.size() > kMaxChannelName || !ascii)
            throw RdpPropertyError("invalid virtual channel name");
        // Options start at 0 again, so SetVirtualChannelOptions() has to follow this call.
        channels.push_back({name, 0});
    }
    settings_.channels = std::move(channels);
}

void RdpControl::SetVirtualChannelOptions(const QString& name, quint32 options) {
    for (auto& channel : settings_.channels) {
        if (channel.name == name) {
            channel.options = options;
            return;
        }
    }
    throw RdpPropertyError("unknown virtual channel");
}

void RdpControl::Connect() {
    // This also holds after Disconnect(): session_ stays until its end is reported, so a Connect()
    // before that does nothing.
    if (session_)
        return;
    // The computed values go into a copy. Written back to settings_, the device size would be
    // scaled again at the next Connect().
    RdpSettings settings = settings_;
    settings.driveShares.clear();
    for (const rdp::DriveShare& share :
         rdp::SessionDriveShares(settings.redirectDrives, DefaultSettingsFile()))
        settings.driveShares.emplace_back(share.name, share.path);
    settings.pluginPaths = rdp::ResolvePluginLibraries(
        pluginDlls_, pluginFolders_.isEmpty() ? defaultPluginFolders() : pluginFolders_);
    // The session is shown on the primary screen: asked for in its device pixels, with its scale.
    QScreen* screen = QGuiApplication::primaryScreen();
    QSize logicalSize = settings.desktopSize;
    // Full screen replaces the size that was set, unless the container does the sizing; geometry()
    // is in logical pixels, like desktopSize.
    if (screen && settings.fullScreen && !settings.containerHandledFullScreen)
        logicalSize = screen->geometry().size();
    devicePixelRatio_ = screen ? screen->devicePixelRatio() : 1.0;
    const rdp::SessionScale scale = rdp::ScaleForSession(logicalSize, devicePixelRatio_);
    settings.desktopSize = scale.deviceSize;
    settings.devicePixelRatio = devicePixelRatio_;
    settings.desktopScaleFactor = scale.desktopScaleFactor;
    settings.deviceScaleFactor = scale.deviceScaleFactor;
    if (screen) {
        settings.physicalSizeMm = rdp::PhysicalSizeMm(screen->physicalSize());
        settings.orientation = rdp::OrientationDegrees(screen->orientation());
    }
    // A result of 0 keeps the layout already in the settings.
    if (const uint32_t layout = localKeyboardLayout())
        settings.keyboardLayout = layout;
    // Otherwise a fatal error in this session would leave the previous session's reason readable.
    extendedDisconnectReason_ = 0;
    session_ = std::make_unique<rdp::RdpSession>(std::move(settings), this, bridge_.get(), frame_);
    // Queued before the worker starts, so `connecting` comes ahead of everything the worker posts,
    // and only after Connect() has returned to the event loop.
    QMetaObject::invokeMethod(
        this, [this] { emit connecting(); }, Qt::QueuedConnection);
    session_->start();
}

void RdpControl::Disconnect() {
    // This only asks: the session is still there on return, and its end is reported later by
    // signal.
    if (session_)
        session_->requestStop();
}

bool RdpControl::SendOnVirtualChannel(const QString& channel, const QByteArray& data) {
    return session_ && session_->send(channel, data);
}

void RdpControl::onDisconnected(int reason, int extendedReason) {
    // Gone before the signal is emitted, so a handler may call Connect() at once; with session_
    // still set, that call would be ignored.
    session_.reset(); // the worker posted this as its last act
    connected_ = false;
    extendedDisconnectReason_ = extendedReason;
    emit disconnected(reason);
}

// Ends a session that could not be set up, with no `disconnected` signal. The session's run()
// reports 1 without a FreeRDP instance, 2 without a context and 3 when a setting is refused.
void RdpControl::onFatalError(int errorCode) {
    session_.reset(); // the worker posted this as its last act: a later Connect starts afresh
    connected_ = false;
    emit fatalError(errorCode);
}

bool RdpControl::EngineAnswers() {
    // FreeRDP 3.5 is the oldest release the control is built and tested against.
    int major = 0, minor = 0, revision = 0;
    freerdp_get_version(&major, &minor, &revision);
    // So 3.4 fails, while 3.5 and 4.0 pass.
    return major > 3 || (major == 3 && minor >= 5);
}

CertificateAnswer RdpControl::askCertificate(const CertificateQuestion& question) {
    // Without a prompt nobody can be asked, so the answer is no.
    return prompt_ ? prompt_->ask(question) : CertificateAnswer::Reject;
}

QImage RdpControl::frame() const {
    // A deep copy made under the buffer's lock, so the worker can go on drawing while the caller
    // paints. With a ratio of 2, a picture 2000 pixels wide is painted 1000 logical pixels wide.
    QImage picture = frame_->snapshot();
    picture.setDevicePixelRatio(devicePixelRatio_);
    return picture;
}

void RdpControl::sendMouse(quint16 flags, quint16 x, quint16 y) {
    // The session queues input for its worker thread; without a session it is dropped.
    if (session_)
        session_->sendMouse(flags, x, y);
}

void RdpControl::sendX11Key(bool down, quint32 keycode) {
    // Called for its side effect: the keycode table must be filled before the lookup, even if no
    // Connect() has done it yet.
    localKeyboardLayout();
    const DWORD scancode = rdp::ScancodeOfX11Keycode(keycode);
    // 0 means FreeRDP knows no scancode for this key, so nothing is sent.
    if (scancode != 0)
        sendKey(down, scancode);
}

void RdpControl::sendKey(bool down, quint32 rdpScancode) {
    if (session_)
        session_->sendKey(down, rdpScancode);
}

} // namespace jem
