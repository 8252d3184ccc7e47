/*
 * Lets code written against TerminalControl drive an RdpControl. Each call goes straight to the
 * one control given at construction, and results come back unchanged. The adapter keeps no
 * settings of its own, so what a call does, and in what order calls must come, is decided by the
 * control. Two integer settings are narrowed to bool on the way.
 */
#pragma once

#include "RdpControl.h"
#include "TerminalControl.h"

namespace jem {

// The RDP control over FreeRDP as the client's TerminalControl.
class RdpControlAdapter : public TerminalControl {
public:
    // Keeps a reference and owns nothing: the control must outlive the adapter. Settings made
    // directly on the control and those made through the adapter reach the same object.
    explicit RdpControlAdapter(RdpControl& control) : c_(control) {}

    void CreateVirtualChannels(const QString& names) override { c_.CreateVirtualChannels(names); }
    void SetVirtualChannelOptions(const QString& name, quint32 options) override {
        c_.SetVirtualChannelOptions(name, options);
    }
    void setEnableAutoReconnect(bool on) override { c_.setEnableAutoReconnect(on); }
    void setServer(const QString& server) override { c_.setServer(server); }
    void setRDPPort(int port) override { c_.setRDPPort(port); }
    void setUserName(const QString& user) override { c_.setUserName(user); }
    void setClearTextPassword(const QString& password) override { c_.setClearTextPassword(password); }
    void setDomain(const QString& domain) override { c_.setDomain(domain); }
    void setStartProgram(const QString& command) override { c_.setStartProgram(command); }
    // Any value but 0 turns it on, so 2 and -1 count as 1 does; the number itself is lost here.
    void setMaximizeShell(int value) override { c_.setMaximizeShell(value != 0); }
    void setColorDepth(int bitsPerPixel) override { c_.setColorDepth(bitsPerPixel); }
    void setPerformanceFlags(quint32 flags) override { c_.setPerformanceFlags(flags); }
    void setRedirectDrives(bool on) override { c_.setRedirectDrives(on); }
    void setRedirectPrinters(bool on) override { c_.setRedirectPrinters(on); }
    void setRedirectPorts(bool on) override { c_.setRedirectPorts(on); }
    void setRedirectSmartCards(bool on) override { c_.setRedirectSmartCards(on); }
    // Unlike the two on/off integers, the mode is passed on as a number.
    void setAudioRedirectionMode(int mode) override { c_.setAudioRedirectionMode(mode); }
    // Narrowed in the same way as setMaximizeShell: 0 is off, anything else on.
    void setContainerHandledFullScreen(int value) override { c_.setContainerHandledFullScreen(value != 0); }
    void setFullScreen(bool on) override { c_.setFullScreen(on); }
    void setPluginDlls(const QString& names) override { c_.setPluginDlls(names); }
    void setDesktopSize(const QSize& size) override { c_.setDesktopSize(size); }

    void Connect() override { c_.Connect(); }
    void Disconnect() override { c_.Disconnect(); }
    // The control's answer must be looked at by the caller; the adapter neither retries nor keeps
    // data that was not sent.
    [[nodiscard]] bool SendOnVirtualChannel(const QString& channel, const QByteArray& data) override {
        return c_.SendOnVirtualChannel(channel, data);
    }
    int ExtendedDisconnectReason() const override { return c_.ExtendedDisconnectReason(); }

private:
    RdpControl& c_;
};

} // namespace jem
