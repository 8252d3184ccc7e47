#pragma once

#include "CertificatePrompt.h"
#include "DisconnectReasons.h"
#include "RdpSettings.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <memory>
#include <stdexcept>

namespace jem {

namespace rdp {
class RdpSession;
class FrameBuffer;
class SessionBridge;
} // namespace rdp

// A property value the control refuses (the client reports its configuration error).
class RdpPropertyError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The terminal-services client control: the members the client uses, over FreeRDP.
// `Connect` returns at once; the connection runs on a worker thread and every event comes
// back as a signal on the thread that owns the control, one at a time and in order.
// Booleans are plain bool; names of members follow the published interface.
class RdpControl : public QObject {
    Q_OBJECT
public:
    explicit RdpControl(QObject* parent = nullptr);
    ~RdpControl() override;

    // Connection and logon.
    void setServer(const QString& server) { settings_.server = server; }
    void setRDPPort(int port);
    void setUserName(const QString& user) { settings_.userName = user; }
    void setDomain(const QString& domain) { settings_.domain = domain; }
    void setClearTextPassword(const QString& password) { settings_.password = password; }
    // The remote start command, sent as the alternate shell: at most 255 characters.
    void setStartProgram(const QString& command);

    // Session.
    void setColorDepth(int bitsPerPixel);
    void setMaximizeShell(bool maximize) { settings_.maximizeShell = maximize; }
    void setPerformanceFlags(quint32 flags);
    void setEnableAutoReconnect(bool enable) { settings_.enableAutoReconnect = enable; }
    void setFullScreen(bool fullScreen) { settings_.fullScreen = fullScreen; }
    bool fullScreen() const { return settings_.fullScreen; }
    // The container sizes the session: with it, `FullScreen` keeps the desktop size set.
    void setContainerHandledFullScreen(bool handled) { settings_.containerHandledFullScreen = handled; }

    // Redirections, through FreeRDP's own channels.
    void setRedirectDrives(bool on) { settings_.redirectDrives = on; }
    void setRedirectPrinters(bool on) { settings_.redirectPrinters = on; }
    void setRedirectPorts(bool on) { settings_.redirectPorts = on; }
    void setRedirectSmartCards(bool on) { settings_.redirectSmartCards = on; }
    // The clipboard, both ways; on unless switched off.
    void setRedirectClipboard(bool on) { settings_.redirectClipboard = on; }
    // 0 play on this computer, 1 play on the server, 2 do not play.
    void setAudioRedirectionMode(int mode);

    // Channels and add-ins.
    void CreateVirtualChannels(const QString& names); // comma-separated
    void SetVirtualChannelOptions(const QString& name, quint32 options);
    void setPluginDlls(const QString& names) { pluginDlls_ = names; }

    void Connect();
    void Disconnect();
    // Writes one whole message; false when the channel is not open.
    bool SendOnVirtualChannel(const QString& channel, const QByteArray& data);
    // Valid in the handler of `disconnected`: the server's error info, 0 when it gave none.
    int ExtendedDisconnectReason() const { return extendedDisconnectReason_; }

    // Linux additions.
    void setCertificatePrompt(CertificatePrompt* prompt) { prompt_ = prompt; }
    void setAcceptedCertificateFingerprint(const QString& fp) { settings_.acceptedFingerprint = fp; }
    void setKnownHostsFolder(const QString& folder) { settings_.configPath = folder; }
    void setPluginFolders(const QStringList& folders) { pluginFolders_ = folders; }
    // Automatic reconnection: at most `retries` attempts within `windowMs`, `pauseMs` apart.
    void setAutoReconnectMaxRetries(int retries) { settings_.autoReconnectMaxRetries = retries; }
    void setAutoReconnectWindow(int windowMs, int pauseMs);
    // The session's first logon is over: from now on a lost connection is reconnected
    // automatically (with EnableAutoReconnect). Before it there is no session to go back to,
    // and a lost connection is reported at once.
    void LogonCompleted();
    void setConnectTimeout(int milliseconds) { settings_.connectTimeoutMs = milliseconds; }
    // In logical pixels (the window's size); `Connect` asks the server for the session in
    // device pixels of the primary screen and tells it the screen's scale.
    void setDesktopSize(const QSize& size) { settings_.desktopSize = size; }
    QSize desktopSize() const { return settings_.desktopSize; }
    // Device pixels per logical pixel of the session picture, fixed at `Connect`.
    double devicePixelRatio() const { return devicePixelRatio_; }
    bool isConnected() const { return connected_; }
    // Whether the RDP engine is there and answers (the Linux form of installing the control).
    static bool EngineAnswers();

    // For the session widget. The picture is in device pixels and carries its device pixel
    // ratio; `frameChanged` areas and `sendMouse` positions are in the picture's pixels.
    QImage frame() const;
    void sendMouse(quint16 flags, quint16 x, quint16 y);
    void sendKey(bool down, quint32 rdpScancode);
    // A key by its X11 keycode (what Qt reports as the native scan code on X11).
    void sendX11Key(bool down, quint32 keycode);

signals:
    void connecting();
    void connected();
    // The connection was lost; attempt `attempt` of `attempts` to reconnect begins. On success
    // `connected` follows, otherwise `disconnected` with reason 0x904.
    void autoReconnecting(int attempt, int attempts);
    void disconnected(int reason);
    void fatalError(int errorCode);
    void channelReceivedData(const QString& channel, const QByteArray& data);
    void frameChanged(const QRect& area);

private:
    friend class rdp::SessionBridge;
    void onDisconnected(int reason, int extendedReason);
    void onFatalError(int errorCode);
    CertificateAnswer askCertificate(const CertificateQuestion& question);

    RdpSettings settings_;
    QString pluginDlls_;
    QStringList pluginFolders_;
    CertificatePrompt* prompt_ = nullptr;
    int extendedDisconnectReason_ = 0;
    double devicePixelRatio_ = 1.0;
    bool connected_ = false;
    std::shared_ptr<rdp::FrameBuffer> frame_;
    std::unique_ptr<rdp::SessionBridge> bridge_;
    std::unique_ptr<rdp::RdpSession> session_;
};

} // namespace jem
