#include "UnitLink.h"

#include "CommandOutput.h"
#include "FarmSettings.h"
#include "PlainFileName.h"
#include "ProgramFolder.h"
#include "ShortcutEntry.h"
#include "ShortcutRecord.h"
#include "TAppListItem.h"
#include "XdgPaths.h"

#include <QImage>
#include <QLoggingCategory>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace jem {

Q_LOGGING_CATEGORY(lcShortcuts, "jem.agent.shortcuts", QtWarningMsg)

namespace {

// Plain write without fsync: shortcuts live only while the agent runs, and a level of a
// thousand applications writes two thousand of them. The file is made new: never over a file
// that is there (it may be the user's) and never through a link. 0 or the errno value.
int createExecutable(const fs::path& path, const std::string& content) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0755);
    if (fd < 0)
        return errno;
    size_t done = 0;
    int error = 0;
    while (done < content.size() && error == 0) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n <= 0)
            error = n < 0 ? errno : EIO;
        else
            done += static_cast<size_t>(n);
    }
    if (error == 0 && ::fchmod(fd, 0755) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        ::unlink(path.c_str());
    return error;
}

// Every live list of temporary shortcuts, so that an exit() that skips the destructors (Qt's
// end on a lost display connection) still deletes them.
std::mutex liveListsMutex;
std::set<TTemporaryShortcuts*> liveLists;

void deleteLiveShortcutsAtExit() {
    std::lock_guard lock(liveListsMutex);
    for (TTemporaryShortcuts* list : liveLists)
        list->DeleteTemporaryShortcuts();
}

// The desktop folder for shortcuts: none when it is the home folder itself.
fs::path desktopForShortcuts(fs::path desktop) {
    std::error_code ec;
    const fs::path home = HomeFolder();
    if (desktop.empty() || fs::weakly_canonical(desktop, ec) == fs::weakly_canonical(home, ec))
        return {};
    return desktop;
}

bool isOlder(const fs::path& file, const fs::path& than) {
    std::error_code ec1, ec2;
    const auto a = fs::last_write_time(file, ec1);
    const auto b = fs::last_write_time(than, ec2);
    return ec1 || (!ec2 && a < b);
}

// The PNG beside the icon file, made again when the icon file is newer.
void writeIconPng(const std::string& iconFile) {
    const fs::path png = IconPngPath(iconFile);
    if (!isOlder(png, iconFile))
        return;
    std::ifstream in(iconFile, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const QImage image = DecodeIconFile(bytes.str());
    if (image.isNull() || !image.save(QString::fromStdString(png.string()), "PNG"))
        qCDebug(lcShortcuts) << "no PNG for" << QString::fromStdString(iconFile);
}

} // namespace

fs::path GetDesktopFolder() {
    if (auto out = RunForOutput({"xdg-user-dir", "DESKTOP"})) {
        std::string folder = *out;
        while (!folder.empty() && (folder.back() == '\n' || folder.back() == '\r'))
            folder.pop_back();
        if (!folder.empty() && folder.front() == '/')
            return folder;
    }
    const fs::path home = HomeFolder();
    return home.empty() ? fs::path() : home / "Desktop";
}

std::string AgentProgramPath() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? ExecutableFolder() + "JemAgent" : self.string();
}

fs::path GetProgramsFolder() {
    return XdgDataHome() / "applications";
}

std::string CreateShortcut(const std::string& target, int location, const fs::path& folder,
                           const std::string& name, const std::string& iconFile,
                           const std::string& description, const std::vector<std::string>& arguments,
                           const std::string& workingFolder) {
    fs::path base;
    if (location == kShortcutOnDesktop)
        base = desktopForShortcuts(GetDesktopFolder());
    else if (location == kShortcutInFolder)
        base = folder;
    if (base.empty())
        return {};
    const ShortcutEntry entry =
        ShortcutEntryText(target, name, iconFile, description, arguments, workingFolder, false);
    if (entry.fileName.empty() || createExecutable(base / entry.fileName, entry.text) != 0)
        return {};
    return (base / entry.fileName).string();
}

TTemporaryShortcuts::TTemporaryShortcuts(std::string agentProgram)
    : TTemporaryShortcuts(std::move(agentProgram), GetDesktopFolder(), GetProgramsFolder(),
                          fs::path(GetClientDataFolder()) / kShortcutRecordFile) {}

TTemporaryShortcuts::TTemporaryShortcuts(std::string agentProgram, fs::path desktopFolder,
                                         fs::path programsFolder, fs::path recordFile)
    : agentProgram_(agentProgram.empty() ? AgentProgramPath() : std::move(agentProgram)),
      desktop_(desktopForShortcuts(std::move(desktopFolder))), programs_(std::move(programsFolder)),
      recordFile_(std::move(recordFile)) {
    std::lock_guard lock(liveListsMutex);
    static const bool registered = std::atexit(deleteLiveShortcutsAtExit) == 0;
    (void)registered;
    liveLists.insert(this);
}

TTemporaryShortcuts::~TTemporaryShortcuts() {
    {
        std::lock_guard lock(liveListsMutex);
        liveLists.erase(this);
    }
    DeleteTemporaryShortcuts();
}

std::string TTemporaryShortcuts::writeShortcut(const fs::path& base, const TShortCutInfo& info) {
    if (base.empty())
        return {};
    const std::vector<std::string> arguments{"/N", info.appId};
    const std::string folder = fs::path(agentProgram_).parent_path().string();
    const ShortcutEntry entry =
        ShortcutEntryText(agentProgram_, info.name, info.iconFile, info.description, arguments, folder, true);
    if (entry.fileName.empty())
        return {};
    const fs::path path = base / entry.fileName;
    const bool ours = std::find(paths_.begin(), paths_.end(), path.string()) != paths_.end();
    int error = createExecutable(path, entry.text);
    // Shown again, or left by an agent that was killed: a marked shortcut is made anew; any
    // other file is the user's.
    if (error == EEXIST && IsTemporaryShortcut(path) && ::unlink(path.c_str()) == 0)
        error = createExecutable(path, entry.text);
    if (error != 0) {
        qCDebug(lcShortcuts) << "no shortcut" << QString::fromStdString(path.string())
                             << std::strerror(error);
        return {};
    }
    if (!ours) {
        // A shortcut the record does not list would outlive a crash of the agent.
        if (!TShortcutRecord(recordFile_).Add(path.string())) {
            ::unlink(path.c_str());
            if (!recordFailureLogged_)
                qCWarning(lcShortcuts)
                    << "the list of temporary shortcuts" << QString::fromStdString(recordFile_.string())
                    << "cannot be written: no shortcuts are made";
            recordFailureLogged_ = true;
            return {};
        }
        paths_.push_back(path.string());
    }
    return path.string();
}

void TTemporaryShortcuts::CreateTemporaryShortcuts(const TShortCutInfo& info) {
    if (std::any_of(info.appId.begin(), info.appId.end(), IsControlChar))
        return;
    if (!info.iconFile.empty())
        writeIconPng(info.iconFile);
    writeShortcut(desktop_, info);
    if (programs_.empty())
        return;
    const fs::path menu = programs_ / kShortcutMenuFolder;
    std::error_code ec;
    fs::create_directories(menu, ec);
    writeShortcut(menu, info);
}

void TTemporaryShortcuts::DeleteTemporaryShortcuts() {
    for (const std::string& path : paths_) {
        std::error_code ec;
        // Only while it is still ours: the user may have put a file of his own in its place.
        if (IsTemporaryShortcut(path))
            fs::remove(path, ec);
    }
    paths_.clear();
    TShortcutRecord(recordFile_).Clear();
}

int TTemporaryShortcuts::DeleteLeftoverShortcuts() {
    std::vector<fs::path> folders{desktop_};
    if (!programs_.empty())
        folders.push_back(programs_ / kShortcutMenuFolder);
    const int deleted = TShortcutRecord(recordFile_).DeleteRecorded(folders, paths_);
    // This run's own shortcuts (made before, during the login) go into a fresh record; one
    // that cannot be recorded goes.
    std::vector<std::string> recorded;
    for (const std::string& path : paths_) {
        if (TShortcutRecord(recordFile_).Add(path)) {
            recorded.push_back(path);
        } else if (IsTemporaryShortcut(path)) {
            std::error_code ec;
            fs::remove(path, ec);
        }
    }
    paths_ = std::move(recorded);
    return deleted;
}

} // namespace jem
