/*
 * Joins the words and quotes the application id again: the words /N:My, App and /U:bob become
 * JemShell.exe /N:"My App" /U:bob.
 */
#include "StartWords.h"

namespace jem::xrdpshell {

std::string RebuildStartCommand(const std::string& program, const std::vector<std::string>& words) {
    std::string rest;
    for (const std::string& word : words)
        rest += (rest.empty() ? "" : " ") + word;
    const std::string nameKey = "/N:";
    // Without a leading /N: nothing is quoted, and an empty word list gives the program name with
    // no trailing blank.
    if (rest.rfind(nameKey, 0) != 0)
        return rest.empty() ? program : program + " " + rest;
    // When this is not found, the whole rest is the id.
    const size_t end = rest.find(" /U:");
    const std::string name = rest.substr(nameKey.size(), end == std::string::npos ? std::string::npos
                                                                                   : end - nameKey.size());
    std::string quoted = "\"";
    for (char c : name)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += '"';
    return program + " " + nameKey + quoted + (end == std::string::npos ? "" : rest.substr(end));
}

} // namespace jem::xrdpshell
