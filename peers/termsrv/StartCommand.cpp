/*
 * Splits the shell's start command into its fields and checks its shape. The quoted /N: value is
 * read first; the other keys must follow in the order of kKeys, each value ending where the next
 * key's marker begins. The first mismatch returns with ok still false, a problem text and the
 * fields read so far.
 */
#include "StartCommand.h"

#include <array>
#include <cctype>

namespace jem::termsrv {

namespace {

constexpr std::array<const char*, 12> kKeys{"N", "U", "P", "T", "S", "D", "M", "H", "C", "E", "X", "Y"};
constexpr char kProgram[] = "JemShell.exe";

// One leading minus is allowed, but at least one digit must follow: "-1" passes, "-" and an empty
// text do not.
bool isDecimal(const std::string& s) {
    size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
    if (i >= s.size())
        return false;
    for (; i < s.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i])))
            return false;
    return true;
}

// /N: carries the application id in double quotes, inner quotes doubled.
bool readQuoted(const std::string& text, size_t& pos, std::string& value) {
    if (pos >= text.size() || text[pos] != '"')
        return false;
    // For "a""b" /U:x the value becomes a"b, and pos stops on the space before /U:, where the next
    // marker is compared.
    for (++pos; pos < text.size(); ++pos) {
        if (text[pos] == '"') {
            if (pos + 1 < text.size() && text[pos + 1] == '"') {
                value += '"';
                ++pos;
                continue;
            }
            ++pos;
            return true;
        }
        value += text[pos];
    }
    return false;
}

} // namespace

StartCommand ParseStartCommand(const std::string& command) {
    StartCommand result;
    const std::string prefix = std::string(kProgram) + " /N:";
    if (command.compare(0, prefix.size(), prefix) != 0) {
        result.problem = "does not start with JemShell.exe /N:";
        return result;
    }
    size_t pos = prefix.size();
    std::string name;
    if (!readQuoted(command, pos, name)) {
        result.problem = "/N: is not a quoted text";
        return result;
    }
    result.fields["N"] = name;
    // The other values run up to the next key, in the fixed order.
    for (size_t k = 1; k < kKeys.size(); ++k) {
        const std::string marker = std::string(" /") + kKeys[k] + ":";
        // Can fail only for U, because for later keys pos is where find() met this very marker.
        if (command.compare(pos, marker.size(), marker) != 0) {
            result.problem = std::string("expected ") + marker.substr(1);
            return result;
        }
        pos += marker.size();
        size_t end = command.size();
        if (k + 1 < kKeys.size()) {
            // Values may be empty or contain spaces, but the first occurrence of the next marker
            // ends them. Y, the last key, takes the rest of the command.
            end = command.find(std::string(" /") + kKeys[k + 1] + ":", pos);
            if (end == std::string::npos) {
                result.problem = std::string("missing /") + kKeys[k + 1] + ":";
                return result;
            }
        }
        result.fields[kKeys[k]] = command.substr(pos, end - pos);
        pos = end;
    }
    if (!isDecimal(result.fields["S"]) || !isDecimal(result.fields["X"])) {
        result.problem = "/S: and /X: must be decimal";
        return result;
    }
    if (result.fields["E"] != "SID00000000") {
        result.problem = "/E: must be SID00000000";
        return result;
    }
    // Set only here, after all the checks, so callers can rely on every key being present when ok
    // is true.
    result.ok = true;
    return result;
}

} // namespace jem::termsrv
