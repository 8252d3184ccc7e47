#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace jem {

class TLanguageStyle;

// The freedesktop form of the file-type registration: shared-mime-info packages, a desktop
// entry and the user's mimeapps.list. Every step ignores its own failures (a read-only
// folder, a missing tool) and the next step is still tried; nothing here stops a start.
struct FileTypeFolders {
    std::filesystem::path dataHome;              // $XDG_DATA_HOME: mime/packages, applications
    std::filesystem::path configHome;            // $XDG_CONFIG_HOME: mimeapps.list
    std::vector<std::filesystem::path> dataDirs; // $XDG_DATA_DIRS: the installed MIME types
    bool runDatabaseTools = true; // update-mime-database, update-desktop-database after a change

    static FileTypeFolders FromEnvironment();
};

inline constexpr const char* kLaunchMimeType = "application/x-jem";
inline constexpr const char* kLocalMimeType = "application/x-jem-local";
inline constexpr const char* kClientDesktopEntry = "jemclient.desktop";
inline constexpr const char* kRememberedTypesFile = "QelFilesEx";

// --- The client's half, run at every start before the command line is looked at.

// The MIME package mime/packages/jem.xml (application/x-jem, glob *.jem, comment
// GetText("KeyDes")) and the desktop entry applications/jemclient.desktop
// (Exec=<client path> %f, MimeType=application/x-jem;). Files are rewritten and the
// database tools run only when their content changed. True when both files are in place.
[[nodiscard]] bool RegisterLaunchFileType(const TLanguageStyle& style, const std::string& clientPath,
                            const FileTypeFolders& folders);

// Browsers read the shared MIME database: there are no browser keys of their own on Linux,
// so nothing is found and nothing written. Always false.
bool RegisterNetscapeViewer();

// mimeapps.list, section "Added Associations", key application/x-jem: when
// jemclient.desktop is among its entries it moves to the front; otherwise the line stays.
// Every other line is kept as it is. True when the file was rewritten.
[[nodiscard]] bool PromoteInOpenWithList(const FileTypeFolders& folders);

// The three above in their order, for the client's start.
void RegisterClientFileTypes(const TLanguageStyle& style, const std::string& clientPath,
                             const FileTypeFolders& folders = FileTypeFolders::FromEnvironment());

// --- The agent's half.

// Adds the extensions of T ("|"-separated, empty pieces dropped; without "|" T is one
// extension) that are not yet listed to the file "QelFilesEx" in `dataFolder`, one per
// line in the order first met. True when the file holds them afterwards.
[[nodiscard]] bool RememberFileTypes(const std::string& text, const std::filesystem::path& dataFolder);

// The lines of "QelFilesEx" in `dataFolder` (none when it is missing).
std::vector<std::string> RememberedFileTypes(const std::filesystem::path& dataFolder);

// True when the extension (".doc") is fit for a glob: a leading "." and then only letters,
// digits and "._+-~"; anything else (blanks, "/", "*", "<", quotes, ...) is skipped.
bool IsSafeFileExtension(const std::string& extension);

// True when a MIME type other than application/x-jem-local already has the glob "*" + E
// (case-insensitive) in the MIME database of dataHome or one of dataDirs (globs2 or globs).
bool IsExtensionClaimed(const std::string& extension, const FileTypeFolders& folders);

// The MIME package mime/packages/jem-local.xml: type application/x-jem-local, comment
// GetText("LinkQelJem"), the icon `iconName` when not empty, one glob per extension that is
// safe and not claimed, in the given order. Without such an extension the package is
// removed. Returns the extensions registered.
std::vector<std::string> RegisterLocalFileTypes(const std::vector<std::string>& extensions,
                                                const TLanguageStyle& style, const std::string& iconName,
                                                const FileTypeFolders& folders);
// The same with the comment text given, for a caller on another thread than the language's.
std::vector<std::string> RegisterLocalFileTypes(const std::vector<std::string>& extensions,
                                                const std::string& comment, const std::string& iconName,
                                                const FileTypeFolders& folders);

// RegisterLocalFileTypes for the lines of "QelFilesEx" in `dataFolder`, when it exists.
std::vector<std::string>
RegisterRememberedFileTypes(const std::filesystem::path& dataFolder, const TLanguageStyle& style,
                            const std::string& iconName,
                            const FileTypeFolders& folders = FileTypeFolders::FromEnvironment());

} // namespace jem
