#pragma once

#include <map>
#include <string>

namespace jem::termsrv {

// The remote shell's command line as the client builds it:
// JemShell.exe /N:"app" /U:user /P:pass /T:token /S:n /D:drives /M:mac /H:disk /C:cpu
//   /E:SID00000000 /X:n /Y:pass
struct StartCommand {
    bool ok = false;
    std::string problem;                       // why the shape is wrong
    std::map<std::string, std::string> fields; // "N" (unquoted), "U", "P", ... "Y"
};

StartCommand ParseStartCommand(const std::string& command);

} // namespace jem::termsrv
