#pragma once

#include "ShortcutEntry.h"

#include <filesystem>
#include <string>
#include <vector>

namespace jem {

// The shortcuts of one catalogue application: application id, description, icon file
// (the ".ico" in the data folder; the entries show the PNG beside it) and shortcut name.
struct TShortCutInfo {
    std::string appId;
    std::string description;
    std::string iconFile;
    std::string name;
};

// The running program file (/proc/self/exe): what shortcuts and the start-up entry run.
std::string AgentProgramPath();

// The user's desktop folder: `xdg-user-dir DESKTOP`, else ~/Desktop.
std::filesystem::path GetDesktopFolder();
// The folder of the user's menu entries: $XDG_DATA_HOME/applications.
std::filesystem::path GetProgramsFolder();
// The menu folder of the catalogue's shortcuts: GetProgramsFolder() / "JemApplications".
inline constexpr const char* kShortcutMenuFolder = "JemApplications";

enum ShortcutLocation { kShortcutOnDesktop = 0, kShortcutInFolder = 4 };

// Writes a desktop entry (Type=Application, marked executable) that runs `target` with
// `arguments` in `workingFolder` (empty: the folder of `target`), shows `iconFile`'s PNG and
// `description`. Location 0 puts it on the desktop, 4 into `folder` (not created here).
// The file is made new: a file of that name (the user's own) or a link is left alone.
// Returns the path written; empty for another location, an unknown desktop, a taken name or
// a failed write.
std::string CreateShortcut(const std::string& target, int location, const std::filesystem::path& folder,
                           const std::string& name, const std::string& iconFile,
                           const std::string& description, const std::vector<std::string>& arguments,
                           const std::string& workingFolder = {});

// The file of the data folder that lists the temporary shortcuts of the running agent.
inline constexpr const char* kShortcutRecordFile = "TemporaryShortcuts.list";

// The shortcuts made while catalogue levels are shown, deleted again when the agent ends:
// by its Exit, and also when the process exits otherwise (the display connection lost).
// Each is made new and marked (kTemporaryShortcutMarker), so a user's file of the same name
// is never replaced or deleted; each is recorded, so the next start deletes what a killed
// agent left. The folders are looked up once, when the list is made; a desktop folder that
// is the home folder itself (no desktop) gets no shortcuts.
class TTemporaryShortcuts {
public:
    // `agentProgram`: the program the shortcuts run (empty: AgentProgramPath()); the record
    // is kShortcutRecordFile in the data folder.
    explicit TTemporaryShortcuts(std::string agentProgram = {});
    TTemporaryShortcuts(std::string agentProgram, std::filesystem::path desktopFolder,
                        std::filesystem::path programsFolder, std::filesystem::path recordFile = {});
    ~TTemporaryShortcuts();
    TTemporaryShortcuts(const TTemporaryShortcuts&) = delete;
    TTemporaryShortcuts& operator=(const TTemporaryShortcuts&) = delete;

    // A desktop shortcut and one in the "JemApplications" menu folder (created when missing),
    // both running the agent with "/N" and the application id; writes the icon's PNG when it
    // is missing or older than the icon file. Records each path written. An id with control
    // characters (no command line could carry it) gets no shortcut.
    void CreateTemporaryShortcuts(const TShortCutInfo& info);
    // Deletes every shortcut made (files already gone or no longer marked are skipped) and
    // forgets them.
    void DeleteTemporaryShortcuts();
    // Deletes the shortcuts an earlier run recorded and left behind, for the first agent of
    // the session; those this list made stay. The number deleted.
    int DeleteLeftoverShortcuts();
    // The paths made, each once, in the order first written.
    const std::vector<std::string>& paths() const { return paths_; }

private:
    std::string writeShortcut(const std::filesystem::path& base, const TShortCutInfo& info);

    std::string agentProgram_;
    std::filesystem::path desktop_;
    std::filesystem::path programs_;
    std::filesystem::path recordFile_;
    std::vector<std::string> paths_;
    bool recordFailureLogged_ = false;
};

} // namespace jem
