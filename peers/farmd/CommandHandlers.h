#pragma once

#include "CatalogueDirectory.h"

#include <map>
#include <string>

namespace jem::farmd {

// One request of the agent, with the query names lower-cased.
struct CommandRequest {
    std::map<std::string, std::string> query;
    std::string scheme; // "http" or "https"
    std::string host;   // the Host header: how the agent addressed the farm
    std::string param(const std::string& name) const;
};

struct CommandReply {
    int status = 200;
    std::string body;
};

// Refusal codes of the "result" value.
enum RefusalCode {
    kUnknownAccountOrPassword = 1,
    kAccountDisabled = 2,
    kUnknownApplication = 3,
    kUnknownCommand = 4,
};

// Answers "GETAUTHTYPE", "GETAppList" and "GETApplication" (names without regard to case).
CommandReply HandleCommand(const Catalogue& catalogue, const CommandRequest& request);

} // namespace jem::farmd
