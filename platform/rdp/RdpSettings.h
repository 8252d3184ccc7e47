#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace jem {

// A static virtual channel served inside the client process.
struct VirtualChannelSetting {
    QString name;
    uint32_t options = 0;
};

// Everything the control hands to the RDP engine when it connects: a plain copy taken at
// `Connect`, so the worker thread never reads the control's members.
struct RdpSettings {
    QString server;
    int port = 3389;
    QString userName;
    QString domain;
    QString password; // empty: not given, the server's logon asks for it
    QString startProgram;
    int colorDepth = 16;
    bool maximizeShell = true;
    bool performanceFlagsSet = false;
    uint32_t performanceFlags = 0;
    bool redirectDrives = false;
    bool redirectPrinters = false;
    bool redirectPorts = false;
    bool redirectSmartCards = false;
    bool redirectClipboard = true; // both ways, with the desktop's clipboard
    int audioRedirectionMode = 0; // 0 play here, 1 play on the server, 2 do not play
    bool enableAutoReconnect = false;
    int autoReconnectMaxRetries = 20;
    bool fullScreen = false;
    bool containerHandledFullScreen = false;
    QSize desktopSize{1024, 768};
    std::vector<VirtualChannelSetting> channels;
    QStringList pluginPaths;      // add-in libraries, already resolved to files
    QString acceptedFingerprint;  // "sha256:AA:BB:..." accepted without asking
    QString configPath;           // folder of the known-hosts store; empty: FreeRDP's default
    int connectTimeoutMs = 30000; // the whole handshake
};

} // namespace jem
