#pragma once

#include <string>
#include <vector>

namespace jem {

// One argument of a desktop entry's Exec key, quoted as the desktop-entry rules ask:
// enclosed in double quotes, with " ` $ \ escaped by a backslash and % doubled. The result
// is still to be written with EscapeDesktopEntryValue.
std::string QuoteExecArgument(const std::string& argument);

// A value of type string as it stands in a desktop entry file: \ as \\, and line breaks,
// tabs and carriage returns as \n, \t, \r; every other control character (NUL included) is
// dropped, so a value never holds one.
std::string EscapeDesktopEntryValue(const std::string& value);

// The whole Exec value for a program and its arguments, each quoted, followed by the field
// codes (such as "%f") as they are; string escapes applied.
std::string DesktopEntryExec(const std::vector<std::string>& arguments, const std::string& fieldCodes = {});

} // namespace jem
