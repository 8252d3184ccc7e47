#pragma once

#include <cstdint>
#include <sys/types.h>

namespace jem {

// Who holds a monitor or client identifier: the process id and its start time (clock ticks
// after boot, from /proc), so a reused process id is not taken for the old process.
// Stored little-endian in 16 bytes beside the client directory.
struct TProcessRecord {
    uint32_t ID = 0;
    int32_t Pid = 0;
    uint64_t StartTime = 0;
};
static_assert(sizeof(TProcessRecord) == 16);

TProcessRecord OwnProcessRecord(uint32_t id);

// False only when the recorded process is known to be gone (ended, a zombie, or its id now
// belongs to a later process); a record without a process counts as alive.
bool ProcessAlive(const TProcessRecord& record);
// True when the recorded process lives but is stopped (SIGSTOP, a debugger): it answers
// nobody until it is continued.
bool ProcessStopped(const TProcessRecord& record);

} // namespace jem
