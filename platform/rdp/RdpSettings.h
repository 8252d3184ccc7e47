#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <utility>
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
    // Share name (the drive letter) and local folder of each redirected drive, chosen at Connect.
    std::vector<std::pair<QString, QString>> driveShares;
    bool redirectPrinters = false;
    bool redirectPorts = false;
    bool redirectSmartCards = false;
    bool redirectClipboard = true; // both ways, with the desktop's clipboard
    int audioRedirectionMode = 0; // 0 play here, 1 play on the server, 2 do not play
    QString soundSubsystem;       // FreeRDP's back-end for playing here; empty: none found
    bool enableAutoReconnect = false;
    // A lost connection is tried again a few times within a bounded window, then given up.
    int autoReconnectMaxRetries = 4;
    int autoReconnectWindowMs = 20000;
    int autoReconnectPauseMs = 2000; // between two attempts
    bool fullScreen = false;
    bool containerHandledFullScreen = false;
    QSize desktopSize{1024, 768}; // device pixels: what the session is asked for
    // The screen the session is shown on, told to the server so it scales its text and icons.
    double devicePixelRatio = 1.0;
    uint32_t desktopScaleFactor = 100; // percent
    uint32_t deviceScaleFactor = 100;  // 100, 140 or 180
    QSize physicalSizeMm{0, 0};        // (0, 0): not known
    uint16_t orientation = 0;          // degrees
    // The keyboard the server reads the scancodes with (the client sends scancodes, never
    // characters): the local layout, an IBM enhanced (101/102-key) keyboard with 12 function keys.
    uint32_t keyboardLayout = 0x409; // US English unless the local layout is known
    uint32_t keyboardType = 4;
    uint32_t keyboardSubType = 0;
    uint32_t keyboardFunctionKeys = 12;
    std::vector<VirtualChannelSetting> channels;
    QStringList pluginPaths;      // add-in libraries, already resolved to files
    QString acceptedFingerprint;  // "sha256:AA:BB:..." accepted without asking
    QString configPath;           // folder of the known-hosts store; empty: FreeRDP's default
    int connectTimeoutMs = 30000; // the whole handshake, without the time a certificate question is open
};

} // namespace jem
