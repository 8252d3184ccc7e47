#pragma once

#include <string>

namespace jem {

// "%s://%s:%d" of the protocol (cut at "/1.1"), host and port; empty when the host is empty.
std::string FormatFarmURL(const std::string& protocol, const std::string& host, int port);

// Splits a farm URL as the settings screens read it. An empty URL leaves the outputs as they were.
void ParseFarmURL(const std::string& url, std::string& protocol, std::string& host, int& port);

// What is wrong with a farm URL typed into the settings screens, checked before it is stored
// or used: only the web schemes reach the catalogue server, a port is a number from 1 to
// 65535, and the host is one name without blanks, path or user part.
enum class FarmURLProblem { None, Empty, Scheme, Port, Host };
FarmURLProblem CheckFarmURL(const std::string& url);
// The language key of the text that says what is wrong with a non-empty URL; null when it is
// usable (an empty URL is the screens' own "NoURL" case).
const char* FarmURLProblemKey(const std::string& url);

} // namespace jem
