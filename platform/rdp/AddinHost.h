#pragma once

#include "FreeRdpCompat.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace jem::rdp {

// Loads the add-in libraries named in PluginDlls and hands each one's classic
// VirtualChannelEntry an entry-point table of its own, carried out with FreeRDP's Ex channel
// functions, so add-ins see what the Windows control gives them:
// - a successful pVirtualChannelInit marks each channel definition CHANNEL_OPTION_INITIALIZED
//   (FreeRDP leaves the options as they were);
// - open events (data, write completions) and the disconnected and terminated init events
//   arrive on the GUI thread, in order, with a copy of the data;
// - pVirtualChannelWrite and pVirtualChannelClose work from any thread.
// The classic channel API keeps process-wide state: one session per process.
class AddinHost {
public:
    using Post = std::function<void(std::function<void()>)>;

    AddinHost(QStringList libraryPaths, ChannelGate& gate, Post postToGui);
    ~AddinHost();
    AddinHost(const AddinHost&) = delete;
    AddinHost& operator=(const AddinHost&) = delete;

    // When FreeRDP loads the session's channels. Returns the number of add-ins whose entry
    // accepted the load.
    int load(rdpChannels* channels, rdpSettings* settings);

    // Add-in records of the sessions alive now (each connection makes its own).
    static size_t LiveRecords();

private:
    QStringList paths_;
    std::vector<const void*> records_; // this session's entries in the process-wide registry
};

// Finds each name of a PluginDlls list ("QelCommClient.dll, Other.dll") as a shared library
// ("libQelCommClient.so") in the folders given; names with a "/" are taken as paths.
QStringList ResolvePluginLibraries(const QString& pluginDlls, const QStringList& folders);

} // namespace jem::rdp
