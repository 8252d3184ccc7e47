#pragma once

#include <string>
#include <vector>

namespace jem::xrdpshell {

// xrdp runs the client's start command through /bin/sh -c, so the program receives it as
// words with the quotes taken off. Puts the command back in the form the client wrote:
// "JemShell.exe /N:"app" /U:..." with the words joined by single blanks and the application
// id (everything up to " /U:") quoted again, inner quotes doubled. Quoting the shell removed
// inside the id (a doubled quote) cannot be restored.
std::string RebuildStartCommand(const std::string& program, const std::vector<std::string>& words);

} // namespace jem::xrdpshell
