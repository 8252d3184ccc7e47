#pragma once

#include "TMutex.h"
#include "TSharedMem.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace jem {

// The client directory "JEM_CLIENT_DIRECTORY" (65535 x 63 + 8 bytes, little-endian): the active
// monitor's identifier at 0, the number of entries at 4, then dense entries of 63 bytes (a
// 4-byte identifier and a 59-byte zero-terminated name) in order of addition. Changes are made
// under "JEM_DIRECTORY_MUTEX" (2000 ms); reads take no lock.
//
// Beside it, "JEM_CLIENT_DIRECTORY.Processes" records which process holds the monitor and each
// entry, so a monitor or client that died can be recognised and its place taken or removed.
class TClientDirectory {
public:
    static constexpr int Capacity = 65535;
    static constexpr size_t EntrySize = 63;
    static constexpr size_t NameLength = 58;
    static constexpr size_t MemorySize = 8 + EntrySize * Capacity;
    static constexpr int LockMs = 2000;

    TClientDirectory();

    // Appends a client; the new count, or -1 when the mutex is not obtained in time. Raises
    // "Maximum of 65535 clients allowed" or "Duplicate client ID" (an entry left by a process
    // that died is replaced instead).
    [[nodiscard]] int AddClient(uint32_t id, const std::string& name);
    // False when not listed or the mutex is not obtained in time.
    [[nodiscard]] bool RemoveClient(uint32_t id);
    // Position counted from 1, or -1.
    int IndexOf(uint32_t id) const;
    int Count() const;
    // Identifier of the last entry, 0 when empty.
    uint32_t LastClient() const;
    // Entry at `index` counted from 0.
    uint32_t ClientID(int index) const;
    std::string ClientName(int index) const;

    uint32_t MonitorID() const;
    void SetMonitorID(uint32_t id);

    // Makes `id` the active monitor under the mutex: raises EMonitorActive when a monitor is
    // named whose process is alive; a named monitor whose process is gone is taken over.
    // `beforeClaim` runs just before the directory names the new monitor.
    void ClaimMonitor(uint32_t id, const std::function<void()>& beforeClaim);
    // Names no monitor any more.
    void ReleaseMonitor();
    // True while a monitor is named whose process is alive: it will answer a client, however
    // busy it is at the moment.
    bool MonitorAlive();
    // The process id of the named monitor when that process lives but is stopped; else 0.
    int StoppedMonitorPid();
    // False only when the process that listed `id` is known to be gone.
    bool ClientAlive(uint32_t id);
    // Removes the entries whose processes are gone; their identifiers.
    std::vector<uint32_t> RemoveDeadClients();

    const TSharedMem& Memory() const { return memory_; }

private:
    bool Lock();
    bool ClientAliveLocked(uint32_t id) const;
    void Unlock() { mutex_.Release(); }
    void RemoveAt(int index);
    void Repair();
    unsigned char* Entry(int index) const;

    TMutex mutex_;
    TSharedMem memory_;
    TSharedMem processes_;
};

} // namespace jem
