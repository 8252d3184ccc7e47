/*
 * Registers the client with the desktop by writing files under the user's XDG folders: shared MIME
 * packages, a desktop entry and the order of one list in an existing mimeapps.list. Packages and
 * entry are compared with the wanted content first, and the databases are refreshed only after a
 * change. A second path serves file extensions passed in by the caller: they can be remembered in
 * a text file, are checked against the globs other types already hold, and are written together as
 * one package. File errors mostly come back as return values, so one failed step does not stop the
 * next.
 */
#include "FileTypeRegistration.h"

#include "AtomicFile.h"
#include "CommandOutput.h"
#include "DesktopEntry.h"
#include "LanguageStyle.h"
#include "XdgPaths.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <fstream>
#include <sstream>
#include <unordered_set>

namespace fs = std::filesystem;

namespace jem {
namespace {

constexpr auto kToolTimeout = std::chrono::seconds(15);

// A file that cannot be opened reads as empty text, not as an error; a caller that must tell the
// two apart checks for the file itself.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes the file when its content differs; true when it was (re)written. `ok` tells
// whether the file holds the content afterwards.
bool replaceIfChanged(const fs::path& path, const std::string& content, bool& ok) {
    std::error_code ec;
    // Without the existence check a missing file would read as empty and count as equal to empty
    // content.
    if (fs::exists(path, ec) && readText(path) == content) {
        ok = true;
        return false;
    }
    // The error code is not looked at, because without the folder the write below fails as well
    // and sets ok.
    fs::create_directories(path.parent_path(), ec);
    ok = writeFileAtomically(path, content, 0644);
    // False can mean unchanged or failed, and ok tells the two apart. Callers use the return value
    // to decide on a database refresh and ok for their own result.
    return ok;
}

// Works in one pass over the input, so the "&" of an inserted entity is not escaped again: "R&D"
// becomes "R&amp;D". Apostrophes may stay as they are because mimePackage puts its attributes in
// double quotes.
std::string xmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The type goes in unescaped, so it must be a plain constant as in both callers here. An extension
// brings its own dot: ".jem" gives the pattern "*.jem". An empty comment or icon name leaves its
// element out.
std::string mimePackage(const std::string& type, const std::string& comment, const std::string& iconName,
                        const std::vector<std::string>& extensions) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                      "  <mime-type type=\"" +
                      type + "\">\n";
    if (!comment.empty())
        xml += "    <comment>" + xmlEscape(comment) + "</comment>\n";
    if (!iconName.empty())
        xml += "    <icon name=\"" + xmlEscape(iconName) + "\"/>\n";
    for (const std::string& extension : extensions)
        xml += "    <glob pattern=\"*" + xmlEscape(extension) + "\"/>\n";
    return xml + "  </mime-type>\n</mime-info>\n";
}

// The tool gets the "mime" folder, whose "packages" subfolder must already hold the changed file.
// Its outcome is ignored: the package stays in place either way.
void updateMimeDatabase(const FileTypeFolders& folders) {
    if (folders.runDatabaseTools)
        RunForOutput({"update-mime-database", (folders.dataHome / "mime").string()}, kToolTimeout);
}

// The set has no "\n" because callers pass single lines, but it has "\r", which splitLines leaves
// at the end of CR LF lines.
std::string trim(const std::string& text) {
    const char* blanks = " \t\r";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// "a\nb\n" and "a\nb" both give two lines, so a caller that writes the text back must look at the
// original to know whether it ended in a line break.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The glob a globs2 ("weight:type:glob[:flags]") or globs ("type:glob") line gives to a type
// other than ours, lower-cased; empty when it gives none.
std::string claimedGlob(const std::string& line, bool weighted) {
    if (line.empty() || line[0] == '#')
        return std::string();
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ':');)
        fields.push_back(field);
    // The globs2 line "50:text/x-log:*.LOG" splits into weight, type and glob, so the type is
    // field 1 and "*.log" comes back. A globs line has no weight and begins with the type. A flags
    // field after the glob is ignored.
    const size_t typeIndex = weighted ? 1 : 0;
    // Lines too short to hold a glob are skipped. Globs of our own type do not count, or
    // extensions registered earlier would be refused at the next registration.
    if (fields.size() < typeIndex + 2 || fields[typeIndex] == kLocalMimeType)
        return std::string();
    return lower(fields[typeIndex + 1]);
}

// Every glob that the MIME databases of the folders give to another type, read once.
std::unordered_set<std::string> claimedGlobs(const FileTypeFolders& folders) {
    // Both file forms are read in every folder; a missing file just yields no lines, and the set
    // drops globs found twice.
    std::unordered_set<std::string> globs;
    std::vector<fs::path> roots{folders.dataHome};
    roots.insert(roots.end(), folders.dataDirs.begin(), folders.dataDirs.end());
    for (const fs::path& root : roots) {
        for (bool weighted : {true, false}) {
            std::ifstream in(root / "mime" / (weighted ? "globs2" : "globs"));
            for (std::string line; std::getline(in, line);) {
                std::string glob = claimedGlob(line, weighted);
                if (!glob.empty())
                    globs.insert(std::move(glob));
            }
        }
    }
    return globs;
}

} // namespace

FileTypeFolders FileTypeFolders::FromEnvironment() {
    return {XdgDataHome(), XdgConfigHome(), XdgDataDirs(), true};
}

// The MIME package and the desktop entry are handled in separate try blocks, so an exception in
// one does not keep the other from being written. The result is true only when both files hold the
// wanted content.
bool RegisterLaunchFileType(const TLanguageStyle& style, const std::string& clientPath,
                            const FileTypeFolders& folders) {
    bool packageOk = false;
    bool entryOk = false;
    try {
        const fs::path package = folders.dataHome / "mime" / "packages" / "jem.xml";
        if (replaceIfChanged(package, mimePackage(kLaunchMimeType, style.GetText("KeyDes"), {}, {".jem"}),
                             packageOk))
            updateMimeDatabase(folders);
    } catch (const std::exception&) {
    }
    try {
        std::string name = style.GetText("QELCientCaption");
        if (name.empty())
            name = "JemClient";
        // The "%f" in Exec stands for the one file being opened. NoDisplay keeps the entry out of
        // the menus while it can still be used to open files of the type.
        const std::string entry = "[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=" +
                                  EscapeDesktopEntryValue(name) +
                                  "\n"
                                  "Comment=" +
                                  EscapeDesktopEntryValue(style.GetText("KeyDes")) +
                                  "\n"
                                  "Exec=" +
                                  DesktopEntryExec({clientPath}, "%f") +
                                  "\n"
                                  "MimeType=" +
                                  kLaunchMimeType +
                                  ";\n"
                                  "NoDisplay=true\n"
                                  "Terminal=false\n";
        const fs::path applications = folders.dataHome / "applications";
        // The file comparison must stay on the left of "&&": the entry has to be written even when
        // runDatabaseTools is off.
        if (replaceIfChanged(applications / kClientDesktopEntry, entry, entryOk) && folders.runDatabaseTools)
            RunForOutput({"update-desktop-database", applications.string()}, kToolTimeout);
    } catch (const std::exception&) {
    }
    // Both flags were set before the database tools ran, so a failing tool does not turn the
    // result false.
    return packageOk && entryOk;
}

bool RegisterNetscapeViewer() {
    return false;
}

// Moves the client to the front of the launch type's list under "[Added Associations]":
// "a.desktop;client.desktop;" becomes "client.desktop;a.desktop;" if the second is ours. It only
// reorders and does not add the client to a list that lacks it. True means the file was rewritten;
// a list that needs no change gives false too.
bool PromoteInOpenWithList(const FileTypeFolders& folders) {
    try {
        const fs::path file = folders.configHome / "mimeapps.list";
        std::error_code ec;
        if (!fs::is_regular_file(file, ec))
            return false;
        const std::string text = readText(file);
        std::vector<std::string> lines = splitLines(text);
        bool inSection = false;
        for (std::string& line : lines) {
            const std::string trimmed = trim(line);
            // Any section header updates the flag, so the next header after the wanted section
            // ends the search range.
            if (!trimmed.empty() && trimmed.front() == '[') {
                inSection = trimmed == "[Added Associations]";
                continue;
            }
            const size_t equals = line.find('=');
            if (!inSection || equals == std::string::npos || trim(line.substr(0, equals)) != kLaunchMimeType)
                continue;
            // The first line of the key decides, as a key-file reader takes the first.
            std::string value = line.substr(equals + 1);
            // Splitting on ";" loses a final separator, since "a;b;" and "a;b" both give two
            // entries; it is noted here and put back when the line is rebuilt.
            const bool trailing = !trim(value).empty() && trim(value).back() == ';';
            std::vector<std::string> entries;
            std::istringstream in(trim(value));
            for (std::string entry; std::getline(in, entry, ';');)
                entries.push_back(entry);
            auto found = std::find(entries.begin(), entries.end(), kClientDesktopEntry);
            // Not listed or already first: the file is left untouched.
            if (found == entries.end() || found == entries.begin())
                return false;
            entries.erase(found);
            entries.insert(entries.begin(), kClientDesktopEntry);
            std::string joined;
            for (size_t i = 0; i < entries.size(); ++i)
                joined += (i ? ";" : "") + entries[i];
            // The loop variable is a reference, so this changes the element in lines that is
            // written out below. The key and its "=" are kept as they stood.
            line = line.substr(0, equals + 1) + joined + (trailing ? ";" : "");
            std::string out;
            for (const std::string& kept : lines)
                out += kept + "\n";
            // The loop ended every line with a line break; the last one goes when the original
            // text had none.
            if (!text.empty() && text.back() != '\n')
                out.pop_back();
            return writeFileAtomically(file, out, 0644);
        }
    } catch (const std::exception&) {
    }
    return false;
}

void RegisterClientFileTypes(const TLanguageStyle& style, const std::string& clientPath,
                             const FileTypeFolders& folders) {
    // Each step ignores its own failure; the next one is still tried (see the header).
    static_cast<void>(RegisterLaunchFileType(style, clientPath, folders));
    RegisterNetscapeViewer();
    static_cast<void>(PromoteInOpenWithList(folders));
}

// Keeps the order of the file and drops blank lines. A missing file gives an empty list.
std::vector<std::string> RememberedFileTypes(const fs::path& dataFolder) {
    std::vector<std::string> types;
    try {
        for (std::string line : splitLines(readText(dataFolder / kRememberedTypesFile))) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!line.empty())
                types.push_back(line);
        }
    } catch (const std::exception&) {
    }
    return types;
}

// Adds the "|"-separated pieces that are not yet remembered: with ".abc" in the file,
// ".abc|.def|.def" appends ".def" once. Text without "|" is taken as a single piece, which may be
// empty and is then skipped in the loop below. True also covers the case that nothing was new.
bool RememberFileTypes(const std::string& text, const fs::path& dataFolder) {
    try {
        std::vector<std::string> pieces;
        if (text.find('|') == std::string::npos) {
            pieces.push_back(text);
        } else {
            std::istringstream in(text);
            for (std::string piece; std::getline(in, piece, '|');)
                if (!piece.empty())
                    pieces.push_back(piece);
        }
        // The vector keeps the order for writing; the set beside it answers whether a piece is
        // already listed, including pieces added in this call.
        std::vector<std::string> list = RememberedFileTypes(dataFolder);
        std::unordered_set<std::string> listed(list.begin(), list.end());
        bool changed = false;
        for (const std::string& piece : pieces) {
            // A line break would make one remembered entry two.
            if (piece.empty() || piece.find_first_of("\r\n") != std::string::npos)
                continue;
            if (listed.insert(piece).second) {
                list.push_back(piece);
                changed = true;
            }
        }
        if (!changed)
            return true;
        std::string out;
        for (const std::string& type : list)
            out += type + "\n";
        // The whole list is written again, old entries first; mode 0600 leaves it to its owner.
        return writeFileAtomically(dataFolder / kRememberedTypesFile, out, 0600);
    } catch (const std::exception&) {
        return false;
    }
}

// The extension ends up in a glob pattern, so wildcards such as "*", "?" and "[" must not get in,
// nor separators such as "/" and ":". ".tar.gz" passes; ".", "abc" and ".a b" do not. In the
// default C locale non-ASCII bytes fail as well.
bool IsSafeFileExtension(const std::string& extension) {
    if (extension.size() < 2 || extension[0] != '.')
        return false;
    return std::all_of(extension.begin() + 1, extension.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '_' || c == '+' || c == '-' || c == '~';
    });
}

// The collected globs are lower-case, so the extension must be too: ".TXT" is looked up as
// "*.txt". Each call reads all the databases again, which is why RegisterLocalFileTypes does its
// own lookup for a whole list.
bool IsExtensionClaimed(const std::string& extension, const FileTypeFolders& folders) {
    return claimedGlobs(folders).count("*" + lower(extension)) > 0;
}

std::vector<std::string> RegisterLocalFileTypes(const std::vector<std::string>& extensions,
                                                const TLanguageStyle& style, const std::string& iconName,
                                                const FileTypeFolders& folders) {
    return RegisterLocalFileTypes(extensions, style.GetText("LinkQelJem"), iconName, folders);
}

// Replaces the local package as a whole, so the list must name every extension that is to stay
// registered; one left out loses its glob. Returns the accepted extensions in input order, or an
// empty list when the package could not be written.
std::vector<std::string> RegisterLocalFileTypes(const std::vector<std::string>& extensions,
                                                const std::string& comment, const std::string& iconName,
                                                const FileTypeFolders& folders) {
    std::vector<std::string> registered;
    try {
        // The databases are read once for all extensions, and each extension is looked up once.
        const std::unordered_set<std::string> claimed = claimedGlobs(folders);
        std::unordered_set<std::string> taken;
        for (const std::string& extension : extensions) {
            // The insert comes last so that only accepted extensions enter the set, and it drops
            // exact repeats. The claim check ignores case but this one does not: ".Abc" and ".abc"
            // can both be registered.
            if (IsSafeFileExtension(extension) && !claimed.count("*" + lower(extension)) &&
                taken.insert(extension).second)
                registered.push_back(extension);
        }
        const fs::path package = folders.dataHome / "mime" / "packages" / "jem-local.xml";
        std::error_code ec;
        if (registered.empty()) {
            // Nothing is left to register, so an earlier package has to go. fs::remove returns
            // false when there was none, and then no refresh is needed.
            if (fs::remove(package, ec))
                updateMimeDatabase(folders);
            return registered;
        }
        bool ok = false;
        if (replaceIfChanged(
                package, mimePackage(kLocalMimeType, comment, iconName, registered), ok))
            updateMimeDatabase(folders);
        // An unchanged package also sets ok, so a repeated call with the same list still returns
        // it.
        if (!ok)
            registered.clear();
    } catch (const std::exception&) {
        registered.clear();
    }
    return registered;
}

std::vector<std::string> RegisterRememberedFileTypes(const fs::path& dataFolder, const TLanguageStyle& style,
                                                     const std::string& iconName,
                                                     const FileTypeFolders& folders) {
    // A missing list must return here: passing an empty list on would make RegisterLocalFileTypes
    // delete the existing local package.
    std::error_code ec;
    if (!fs::exists(dataFolder / kRememberedTypesFile, ec))
        return {};
    return RegisterLocalFileTypes(RememberedFileTypes(dataFolder), style, iconName, folders);
}

} // namespace jem
