#pragma once

#include <string>

namespace jem {

// "%s://%s:%d" of the protocol (cut at "/1.1"), host and port; empty when the host is empty.
std::string FormatFarmURL(const std::string& protocol, const std::string& host, int port);

// Splits a farm URL as the settings screens read it. An empty URL leaves the outputs as they were.
void ParseFarmURL(const std::string& url, std::string& protocol, std::string& host, int& port);

} // namespace jem
