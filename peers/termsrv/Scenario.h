#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jem::termsrv {

// One step of a script: a verb and its words, as written ("event 0x1000 0").
struct Step {
    std::string verb;
    std::vector<std::string> args;
    int line = 0;
};

// A script in text form: one step a line (or separated by ";"), "#" starts a comment.
// A line "on-reconnect:" starts the steps played to a later connection of the same server.
struct Script {
    std::vector<Step> first;
    std::vector<Step> reconnect;
};

Script ParseScript(const std::string& text);
// The shell scenarios the tests use, by name: good, check2, check3, check4, nologon, logoff,
// reconnect, drop, close, errinfo:<n>, idle (nothing sent). Empty when the name is unknown.
std::string NamedShellScenario(const std::string& name);
// Numbers as written: decimal or 0x hexadecimal.
int64_t ParseNumber(const std::string& word, int64_t fallback = 0);

} // namespace jem::termsrv
