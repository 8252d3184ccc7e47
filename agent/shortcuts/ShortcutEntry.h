#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace jem {

// The file name and text of a shortcut, from names a catalogue server chose. Plain C++: the
// rules that keep such names from reaching other files or other lines of an entry.

// Removes every "\", "/", ":", "*", "?", '"', "<", ">", "|" and control character (NUL
// included); keeps all other characters in order.
std::string RemoveFileNameChars(const std::string& text);

// The file name of a shortcut called `name`: control characters (NUL included) dropped, its
// extension (from its last ".") replaced by ".desktop", cut to the part after the last "/",
// "\" or ":", leading dots dropped. Empty when no name is left.
std::string ShortcutFileName(const std::string& name);

// The PNG that desktop entries show for an icon file: the same path with ".png" in place of
// its extension.
std::filesystem::path IconPngPath(const std::filesystem::path& iconFile);

// The line that marks a desktop entry as one of the agent's temporary shortcuts: a file
// without it is the user's and is never replaced or deleted.
inline constexpr const char* kTemporaryShortcutMarker = "X-JemAgent-Temporary=true";

struct ShortcutEntry {
    std::string fileName; // ShortcutFileName(name); empty: no shortcut
    std::string text;
};

// A desktop entry (Type=Application) named after the file name that runs `target` with
// `arguments` in `workingFolder` (empty: the folder of `target`), shows `iconFile`'s PNG and
// `description`; every value escaped (EscapeDesktopEntryValue), `temporary` adds the marker
// line. Nothing when `name` gives no file name.
ShortcutEntry ShortcutEntryText(const std::string& target, const std::string& name,
                                const std::string& iconFile, const std::string& description,
                                const std::vector<std::string>& arguments, const std::string& workingFolder,
                                bool temporary);

} // namespace jem
