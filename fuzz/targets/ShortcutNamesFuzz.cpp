// Names and ids of a catalogue entry as they become file names (shortcut, launch file, icon)
// and desktop entry fields. The input is id, name and description separated by 0xFF bytes.
// Checked: no file name holds a control character or a path separator or begins with ".",
// each keeps its suffix; the entry has one known key per line, no control character, and its
// values read back (desktop entry unescaping, Exec quoting) as what was given, without the
// control characters that have no escape.
#include "IconFileName.h"
#include "LaunchFileName.h"
#include "PlainFileName.h"
#include "ShortcutEntry.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

bool hasControlChar(std::string_view text) {
    for (char c : text)
        if (jem::IsControlChar(c))
            return true;
    return false;
}

// The string escapes of a desktop entry value undone.
std::string unescape(std::string_view value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            out += value[i];
            continue;
        }
        check(i + 1 < value.size()); // a lone backslash at the end is no escape
        switch (value[++i]) {
        case '\\':
            out += '\\';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case 's':
            out += ' ';
            break;
        default:
            check(false);
        }
    }
    return out;
}

// The Exec value (string escapes undone) as its quoted arguments.
std::vector<std::string> execArguments(std::string_view exec) {
    std::vector<std::string> arguments;
    size_t i = 0;
    while (i < exec.size()) {
        check(exec[i] == '"');
        std::string argument;
        for (++i;; ++i) {
            check(i < exec.size());
            const char c = exec[i];
            if (c == '"')
                break;
            check(c != '`' && c != '$');
            if (c == '\\') {
                check(i + 1 < exec.size());
                const char next = exec[++i];
                check(next == '"' || next == '`' || next == '$' || next == '\\');
                argument += next;
            } else if (c == '%') {
                check(i + 1 < exec.size() && exec[i + 1] == '%');
                argument += exec[++i];
            } else {
                argument += c;
            }
        }
        arguments.push_back(argument);
        ++i;
        if (i < exec.size()) {
            check(exec[i] == ' ');
            ++i;
        }
    }
    return arguments;
}

// What survives a value: line breaks, tabs and carriage returns (escaped), nothing else below 0x20.
std::string kept(std::string_view text) {
    std::string out;
    for (char c : text)
        if (!jem::IsControlChar(c) || c == '\n' || c == '\t' || c == '\r')
            out += c;
    return out;
}

void checkFileName(const std::string& name, std::string_view suffix) {
    check(name.size() > suffix.size() && name.ends_with(suffix));
    check(!hasControlChar(name) && name.front() != '.');
    check(name.find_first_of("/\\:") == std::string::npos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> fields(3);
    size_t field = 0;
    for (char c : input) {
        if (c == '\xff' && field < 2)
            ++field;
        else
            fields[field] += c;
    }
    const std::string& id = fields[0];
    const std::string& name = fields[1];
    const std::string& description = fields[2];

    const std::string cleaned = jem::RemoveFileNameChars(name);
    check(!hasControlChar(cleaned) && cleaned.find_first_of("\\/:*?\"<>|") == std::string::npos);
    const std::string fileName = jem::ShortcutFileName(cleaned);
    if (!fileName.empty())
        checkFileName(fileName, ".desktop");
    checkFileName(jem::LaunchFileName(id), ".jem");
    check(jem::IsPlainFileName(jem::LaunchFileName(id)));
    const std::string iconName = jem::AppIconFileName(id);
    checkFileName(iconName, ".ico");
    check(jem::IsPlainFileName(iconName));

    const std::string target = "/opt/jem/JemAgent";
    const jem::ShortcutEntry entry =
        jem::ShortcutEntryText(target, cleaned, "/data/" + iconName, description, {"/N", id}, "", true);
    check(entry.fileName == fileName);
    if (entry.fileName.empty()) {
        check(entry.text.empty());
        return 0;
    }
    static const std::set<std::string> keys = {"Type", "Name", "Comment",  "Exec",
                                               "Path", "Icon", "Terminal", "X-JemAgent-Temporary"};
    std::set<std::string> seen;
    std::string_view text = entry.text;
    check(text.starts_with("[Desktop Entry]\n") && text.ends_with("\nX-JemAgent-Temporary=true\n"));
    text.remove_prefix(std::string_view("[Desktop Entry]\n").size());
    while (!text.empty()) {
        const size_t end = text.find('\n');
        check(end != std::string_view::npos);
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        check(!hasControlChar(line));
        const size_t equals = line.find('=');
        check(equals != std::string_view::npos);
        const std::string key(line.substr(0, equals));
        check(keys.count(key) == 1 && seen.insert(key).second);
        const std::string value = unescape(line.substr(equals + 1));
        if (key == "Name")
            check(value + ".desktop" == fileName);
        else if (key == "Comment")
            check(value == kept(description));
        else if (key == "Exec")
            check(execArguments(value) == (std::vector<std::string>{target, "/N", kept(id)}));
    }
    check(seen.count("Exec") == 1 && seen.count("Name") == 1 &&
          seen.count("Comment") == !description.empty());
    return 0;
}
