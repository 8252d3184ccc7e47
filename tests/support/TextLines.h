// Lines of the programs' logs and traces, as the tests read and print them.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace jem::test {

// The file's lines; none when it cannot be read (yet).
inline std::vector<std::string> ReadLines(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Whether `wanted` occurs in `lines` in order (other lines may lie between).
inline bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
    size_t at = 0;
    for (const auto& line : lines)
        if (at < wanted.size() && line == wanted[at])
            ++at;
    return at == wanted.size();
}

inline bool Contains(const std::vector<std::string>& lines, const std::string& wanted) {
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

// The lines indented, one per line, for a failure message.
inline std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& l : lines)
        all += "  " + l + "\n";
    return all;
}

} // namespace jem::test
