#include "ProcessIdentity.h"

#include "MonitorLog.h"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace jem {

namespace {

// State letter and start time of a process from /proc/<pid>/stat; false when unreadable.
bool ReadStat(pid_t pid, char& state, uint64_t& startTime) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return false;
    // The command name may hold blanks and parentheses: the fields follow the last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream fields(line.substr(close + 1));
    fields >> state;
    std::string skip;
    for (int field = 4; field < 22; ++field)
        fields >> skip;
    fields >> startTime;
    return static_cast<bool>(fields);
}

} // namespace

TProcessRecord OwnProcessRecord(uint32_t id) {
    TProcessRecord r;
    r.ID = id;
    r.Pid = static_cast<int32_t>(::getpid());
    char state = 0;
    ReadStat(::getpid(), state, r.StartTime);
    return r;
}

bool ProcessAlive(const TProcessRecord& record) {
    if (record.Pid <= 0)
        return true;
    char state = 0;
    uint64_t startTime = 0;
    if (ReadStat(record.Pid, state, startTime)) {
        const bool alive =
            state != 'Z' && state != 'X' && (record.StartTime == 0 || startTime == record.StartTime);
        if (!alive)
            qCDebug(lcMonitor) << "process" << record.Pid << "of" << record.ID << "is gone: state" << state
                               << "started" << startTime << "recorded" << record.StartTime;
        return alive;
    }
    // Without /proc: the process exists unless the kernel says there is no such process.
    return !(::kill(record.Pid, 0) != 0 && errno == ESRCH);
}

bool ProcessStopped(const TProcessRecord& record) {
    char state = 0;
    uint64_t startTime = 0;
    return record.Pid > 0 && ReadStat(record.Pid, state, startTime) &&
           (record.StartTime == 0 || startTime == record.StartTime) && (state == 'T' || state == 't');
}

} // namespace jem
