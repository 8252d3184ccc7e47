#pragma once

#include <filesystem>
#include <string>

namespace jem {

// Start with the desktop session: the XDG autostart entry "JEMClientAgent.desktop" of the
// user ($XDG_CONFIG_HOME/autostart), which runs the agent's program file.
std::filesystem::path AutoRunEntryPath();

// True when the entry exists.
bool IsAutoRunSet();
// Writes the entry for `program` (empty: AgentProgramPath()), creating the autostart folder;
// false when it could not be written.
[[nodiscard]] bool SetAutoRun(const std::string& program = {});
// Deletes the entry; true when it is gone afterwards.
[[nodiscard]] bool RemoveAutoRun();
// The start-up check box's click: checked SetAutoRun, cleared RemoveAutoRun. True when the
// entry is as asked afterwards.
[[nodiscard]] bool ApplyAutoRunChoice(bool checked);

} // namespace jem
