#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jem {

class DriveTable;

// Host and port text around the first ":", the port text without blanks around it (it is read
// as an integer); both empty when the text holds no ":".
std::pair<std::string, std::string> SplitHostPort(std::string_view text);
// The text before the first ":", or the whole text.
std::string StripPort(std::string_view text);

// Blanks and control characters (bytes up to 0x20) removed from both ends.
std::string TrimmedText(const std::string& text);
// The text before the first "/1.1", or the whole text.
std::string CutProtocolVersion(std::string_view text);

// Fills the list with one line per drive of the drive table, the root text, "=" and the drive
// type code ("C:\=1"; on this platform "C:\" stands for the drive's mount point). Gives the
// number of lines, or -1 with an empty list when there are no drives.
[[nodiscard]] int ListLogicalDrives(std::vector<std::string>& list, const DriveTable& drives);
[[nodiscard]] int ListLogicalDrives(std::vector<std::string>& list); // this machine's drives

// Letter and type code of every line, joined without separators ("C1D2Z5"). A line whose type
// is no known code (1 to 5) is left out rather than given a guessed code.
std::string DriveTypesOfList(const std::vector<std::string>& lines);
std::string GetClientDriveTypes(const DriveTable& drives);
std::string GetClientDriveTypes(); // this machine's drives

} // namespace jem
