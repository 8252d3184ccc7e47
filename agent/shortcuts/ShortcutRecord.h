#pragma once

#include "ShortcutEntry.h"

#include <filesystem>
#include <string>
#include <vector>

namespace jem {

// True when `file` is a regular file (not a link) that carries the marker line.
bool IsTemporaryShortcut(const std::filesystem::path& file);

// The temporary shortcuts the agent made, one path a line in a file of the data folder, so
// that the next start removes what a run that ended abruptly (killed, crashed) left behind.
class TShortcutRecord {
public:
    // `file` empty: nothing is recorded.
    explicit TShortcutRecord(std::filesystem::path file) : file_(std::move(file)) {}

    // Appends the path of a shortcut just made. False when it could not be recorded (a full
    // or read-only folder): such a shortcut would outlive a crash, so it must not stay.
    [[nodiscard]] bool Add(const std::string& path) const;
    // Forgets every path (the file is removed).
    void Clear() const;
    // Deletes each recorded file that lies directly in one of `folders`, is still a
    // temporary shortcut and is none of `keep`, then clears the record. The number deleted.
    int DeleteRecorded(const std::vector<std::filesystem::path>& folders,
                       const std::vector<std::string>& keep = {}) const;

private:
    std::filesystem::path file_;
};

} // namespace jem
