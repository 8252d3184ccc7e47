#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace jem {

// Runs a program found on PATH with the given argument vector (no shell), its standard
// input closed and standard error discarded, and returns what it printed on standard
// output when it exits with status 0. A program that is missing, fails or outlives
// `timeout` (it is then killed) gives nullopt.
std::optional<std::string> RunForOutput(const std::vector<std::string>& argv,
                                        std::chrono::milliseconds timeout = std::chrono::seconds(3));

} // namespace jem
