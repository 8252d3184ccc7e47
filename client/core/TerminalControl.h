#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

namespace jem {

// The members of the terminal-services control the client uses. The program hands the
// RDP control over FreeRDP (RdpControlAdapter); tests hand a recording double. Setters
// throw when the control refuses a value.
class TerminalControl {
public:
    virtual ~TerminalControl() = default;

    virtual void CreateVirtualChannels(const QString& names) = 0;
    virtual void SetVirtualChannelOptions(const QString& name, quint32 options) = 0;
    virtual void setEnableAutoReconnect(bool on) = 0;
    virtual void setServer(const QString& server) = 0;
    virtual void setRDPPort(int port) = 0;
    virtual void setUserName(const QString& user) = 0;
    virtual void setClearTextPassword(const QString& password) = 0;
    virtual void setDomain(const QString& domain) = 0;
    virtual void setStartProgram(const QString& command) = 0;
    virtual void setMaximizeShell(int value) = 0;
    virtual void setColorDepth(int bitsPerPixel) = 0;
    virtual void setPerformanceFlags(quint32 flags) = 0;
    virtual void setRedirectDrives(bool on) = 0;
    virtual void setRedirectPrinters(bool on) = 0;
    virtual void setRedirectPorts(bool on) = 0;
    virtual void setRedirectSmartCards(bool on) = 0;
    virtual void setAudioRedirectionMode(int mode) = 0;
    virtual void setContainerHandledFullScreen(int value) = 0;
    virtual void setFullScreen(bool on) = 0;
    virtual void setPluginDlls(const QString& names) = 0;
    // Linux addition: the size of the remote desktop the session asks for.
    virtual void setDesktopSize(const QSize& size) = 0;

    virtual void Connect() = 0;
    virtual void Disconnect() = 0;
    [[nodiscard]] virtual bool SendOnVirtualChannel(const QString& channel, const QByteArray& data) = 0;
    virtual int ExtendedDisconnectReason() const = 0;
};

} // namespace jem
