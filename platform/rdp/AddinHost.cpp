#include "AddinHost.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

Q_LOGGING_CATEGORY(lcRdpAddin, "jem.rdp.addin", QtWarningMsg)

namespace jem::rdp {

namespace {

struct Addin {
    QString path;
    void* library = nullptr;
    PVIRTUALCHANNELENTRY entry = nullptr;      // the add-in's classic entry
    CHANNEL_ENTRY_POINTS_FREERDP_EX freerdp{}; // FreeRDP's table for this add-in
    CHANNEL_ENTRY_POINTS_FREERDP given{};      // the classic table the add-in sees
    LPVOID initHandle = nullptr;               // FreeRDP's, for this add-in
    PCHANNEL_INIT_EVENT_FN initProc = nullptr; // under the registry's lock
};

// Process-wide, as the classic channel API is: its functions get no context of their own.
struct Registry {
    std::mutex mutex;
    ChannelGate* gate = nullptr;
    AddinHost::Post post;
    // The add-ins of the live sessions. Each connection loads its own; the records go with
    // the session (events still queued call the add-in's own procedures, never a record),
    // the libraries stay loaded for the life of the process.
    std::vector<std::unique_ptr<Addin>> addins;
    std::map<DWORD, std::pair<Addin*, PCHANNEL_OPEN_EVENT_FN>> opened;
};

Registry& registry() {
    static Registry r;
    return r;
}

thread_local Addin* tEntering = nullptr; // the add-in whose VirtualChannelEntry is running

Addin* addinByInitHandle(LPVOID initHandle) {
    std::lock_guard lock(registry().mutex);
    for (auto& a : registry().addins)
        if (a->initHandle == initHandle)
            return a.get();
    return nullptr;
}

Addin* addinByOpenHandle(DWORD openHandle) {
    std::lock_guard lock(registry().mutex);
    auto it = registry().opened.find(openHandle);
    return it == registry().opened.end() ? nullptr : it->second.first;
}

void postToGui(std::function<void()> fn) {
    AddinHost::Post post;
    {
        std::lock_guard lock(registry().mutex);
        post = registry().post;
    }
    if (post)
        post(std::move(fn));
}

VOID VCAPITYPE openTrampoline(LPVOID, DWORD openHandle, UINT event, LPVOID data, UINT32 dataLength,
                              UINT32 totalLength, UINT32 flags) {
    PCHANNEL_OPEN_EVENT_FN proc = nullptr;
    {
        std::lock_guard lock(registry().mutex);
        auto it = registry().opened.find(openHandle);
        if (it != registry().opened.end())
            proc = it->second.second;
    }
    if (!proc)
        return;
    if (event == CHANNEL_EVENT_DATA_RECEIVED) {
        auto copy = std::make_shared<std::vector<char>>(static_cast<const char*>(data),
                                                        static_cast<const char*>(data) + dataLength);
        postToGui([=] { proc(openHandle, event, copy->data(), dataLength, totalLength, flags); });
    } else {
        // Write completions hand back the add-in's own user data.
        postToGui([=] { proc(openHandle, event, data, dataLength, totalLength, flags); });
    }
}

VOID VCAPITYPE initTrampoline(LPVOID userParam, LPVOID initHandle, UINT event, LPVOID data, UINT dataLength) {
    auto* addin = static_cast<Addin*>(userParam);
    PCHANNEL_INIT_EVENT_FN proc = nullptr;
    {
        std::lock_guard lock(registry().mutex);
        proc = addin ? addin->initProc : nullptr;
    }
    if (!proc)
        return;
    if (event == CHANNEL_EVENT_DISCONNECTED || event == CHANNEL_EVENT_TERMINATED) {
        // After the open events still queued for the GUI thread.
        postToGui([=] { proc(initHandle, event, nullptr, 0); });
        return;
    }
    // Connected must open the channel before FreeRDP delivers its first data: run it here.
    proc(initHandle, event, data, dataLength);
}

// The classic functions the add-in calls, each carried out with FreeRDP's Ex function of the
// add-in's own init handle: the Ex functions need no per-thread state (FreeRDP's classic init
// finds the session through a thread-local that the 3.x releases before 3.14.1 clear when they
// load the channels), and they work from any thread.
UINT VCAPITYPE wrappedInit(LPVOID* initHandle, PCHANNEL_DEF channels, INT count, ULONG version,
                           PCHANNEL_INIT_EVENT_FN initProc) {
    Addin* addin = tEntering;
    if (!addin || !addin->freerdp.pVirtualChannelInitEx)
        return CHANNEL_RC_NOT_IN_VIRTUALCHANNELENTRY;
    if (!initHandle)
        return CHANNEL_RC_BAD_INIT_HANDLE;
    *initHandle = addin->initHandle;
    {
        std::lock_guard lock(registry().mutex);
        addin->initProc = initProc;
    }
    const UINT rc = addin->freerdp.pVirtualChannelInitEx(addin, nullptr, addin->initHandle, channels, count,
                                                         version, &initTrampoline);
    if (rc != CHANNEL_RC_OK)
        return rc;
    for (INT i = 0; channels && i < count; ++i)
        channels[i].options |= CHANNEL_OPTION_INITIALIZED;
    return rc;
}

UINT VCAPITYPE wrappedOpen(LPVOID initHandle, LPDWORD openHandle, PCHAR name,
                           PCHANNEL_OPEN_EVENT_FN openProc) {
    Addin* addin = addinByInitHandle(initHandle);
    if (!addin)
        return CHANNEL_RC_BAD_INIT_HANDLE;
    UINT rc = addin->freerdp.pVirtualChannelOpenEx(initHandle, openHandle, name, &openTrampoline);
    std::lock_guard lock(registry().mutex);
    if (rc == CHANNEL_RC_ALREADY_OPEN && openHandle) {
        // A reconnection: FreeRDP still has the channel open under the earlier handle.
        for (auto& [handle, entry] : registry().opened) {
            if (entry.first == addin) {
                *openHandle = handle;
                entry.second = openProc;
                return CHANNEL_RC_OK;
            }
        }
    }
    if (rc == CHANNEL_RC_OK && openHandle)
        registry().opened[*openHandle] = {addin, openProc};
    return rc;
}

// The gate keeps writes and closes away from a channel manager being torn down.
UINT VCAPITYPE wrappedWrite(DWORD openHandle, LPVOID data, ULONG length, LPVOID userData) {
    Addin* addin = addinByOpenHandle(openHandle);
    if (!addin)
        return CHANNEL_RC_BAD_CHANNEL_HANDLE;
    ChannelGate* gate = registry().gate;
    if (!gate)
        return CHANNEL_RC_NOT_CONNECTED;
    std::lock_guard lock(gate->mutex);
    if (!gate->open)
        return CHANNEL_RC_NOT_CONNECTED;
    return addin->freerdp.pVirtualChannelWriteEx(addin->initHandle, openHandle, data, length, userData);
}

UINT VCAPITYPE wrappedClose(DWORD openHandle) {
    Addin* addin = addinByOpenHandle(openHandle);
    ChannelGate* gate = registry().gate;
    if (!addin || !gate)
        return CHANNEL_RC_BAD_CHANNEL_HANDLE;
    std::lock_guard lock(gate->mutex);
    if (!gate->open)
        return CHANNEL_RC_NOT_CONNECTED;
    return addin->freerdp.pVirtualChannelCloseEx(addin->initHandle, openHandle);
}

BOOL enterAddin(PCHANNEL_ENTRY_POINTS_EX entryPoints, PVOID initHandle) {
    auto* freerdpPoints = reinterpret_cast<PCHANNEL_ENTRY_POINTS_FREERDP_EX>(entryPoints);
    if (!freerdpPoints || freerdpPoints->cbSize < sizeof(CHANNEL_ENTRY_POINTS_FREERDP_EX))
        return FALSE;
    auto* addin = static_cast<Addin*>(freerdpPoints->pExtendedData);
    if (!addin)
        return FALSE;
    {
        std::lock_guard lock(registry().mutex);
        addin->freerdp = *freerdpPoints;
        addin->initHandle = initHandle;
    }
    addin->given = CHANNEL_ENTRY_POINTS_FREERDP{};
    addin->given.cbSize = sizeof(CHANNEL_ENTRY_POINTS_FREERDP);
    addin->given.protocolVersion = VIRTUAL_CHANNEL_VERSION_WIN2000;
    addin->given.pVirtualChannelInit = &wrappedInit;
    addin->given.pVirtualChannelOpen = &wrappedOpen;
    addin->given.pVirtualChannelClose = &wrappedClose;
    addin->given.pVirtualChannelWrite = &wrappedWrite;
    addin->given.MagicNumber = FREERDP_CHANNEL_MAGIC_NUMBER;
    addin->given.context = freerdpPoints->context;
    tEntering = addin;
    const BOOL ok = addin->entry(reinterpret_cast<PCHANNEL_ENTRY_POINTS>(&addin->given));
    tEntering = nullptr;
    return ok;
}

// FreeRDP refuses to load the same entry function twice, so every add-in gets its own.
template <size_t N> BOOL VCAPITYPE entryTrampoline(PCHANNEL_ENTRY_POINTS_EX entryPoints, PVOID initHandle) {
    return enterAddin(entryPoints, initHandle);
}

template <size_t... I> constexpr auto makeTrampolines(std::index_sequence<I...>) {
    return std::array<PVIRTUALCHANNELENTRYEX, sizeof...(I)>{&entryTrampoline<I>...};
}

constexpr auto kTrampolines = makeTrampolines(std::make_index_sequence<16>{});

} // namespace

AddinHost::AddinHost(QStringList libraryPaths, ChannelGate& gate, Post postToGui)
    : paths_(std::move(libraryPaths)) {
    std::lock_guard lock(registry().mutex);
    registry().gate = &gate;
    registry().post = std::move(postToGui);
    registry().opened.clear();
}

AddinHost::~AddinHost() {
    std::lock_guard lock(registry().mutex);
    registry().post = nullptr;
    registry().gate = nullptr;
    registry().opened.clear();
    // Without this every connection would leave its records behind, and a later session
    // could find a stale record under a reused init handle.
    auto& addins = registry().addins;
    addins.erase(std::remove_if(addins.begin(), addins.end(),
                                [this](const std::unique_ptr<Addin>& a) {
                                    return std::find(records_.begin(), records_.end(), a.get()) !=
                                           records_.end();
                                }),
                 addins.end());
}

size_t AddinHost::LiveRecords() {
    std::lock_guard lock(registry().mutex);
    return registry().addins.size();
}

int AddinHost::load(rdpChannels* channels, rdpSettings* settings) {
    int loaded = 0;
    size_t slot = 0;
    for (const QString& path : paths_) {
        if (slot >= kTrampolines.size())
            break;
        void* library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            qCWarning(lcRdpAddin) << "cannot load add-in" << path << dlerror();
            continue;
        }
        auto entry = reinterpret_cast<PVIRTUALCHANNELENTRY>(dlsym(library, CHANNEL_EXPORT_FUNC_NAME));
        if (!entry) {
            qCWarning(lcRdpAddin) << "add-in without VirtualChannelEntry:" << path;
            continue; // left loaded: harmless, and a later dlclose could pull code in use
        }
        auto addin = std::make_unique<Addin>();
        addin->path = path;
        addin->library = library;
        addin->entry = entry;
        Addin* raw = addin.get();
        records_.push_back(raw);
        {
            std::lock_guard lock(registry().mutex);
            registry().addins.push_back(std::move(addin));
        }
        if (freerdp_channels_client_load_ex(channels, settings, kTrampolines[slot++], raw) == 0)
            ++loaded;
        else
            qCWarning(lcRdpAddin) << "add-in refused to load:" << path;
    }
    return loaded;
}

QStringList ResolvePluginLibraries(const QString& pluginDlls, const QStringList& folders) {
    QStringList result;
    const QStringList names = pluginDlls.split(QRegularExpression("[,;]"), Qt::SkipEmptyParts);
    for (QString name : names) {
        name = name.trimmed();
        if (name.isEmpty())
            continue;
        if (name.contains('/')) {
            result << name;
            continue;
        }
        QString base = name.section('\\', -1);
        if (base.endsWith(".dll", Qt::CaseInsensitive))
            base.chop(4);
        const QString file = base.startsWith("lib") && base.endsWith(".so") ? base : "lib" + base + ".so";
        for (const QString& folder : folders) {
            const QString candidate = QDir(folder).filePath(file);
            if (QFileInfo::exists(candidate)) {
                result << candidate;
                break;
            }
        }
    }
    return result;
}

} // namespace jem::rdp
