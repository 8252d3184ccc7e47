#pragma once

#include <string>

namespace jem {

// Starts `program` with `argument` as its only argument, detached (this process does not wait
// for it and leaves no zombie), without a shell. The program gets standard input, output and
// error and no other descriptor of this process: whatever this process has open (sockets of the
// catalogue connection, the monitor's objects) stays here. True once the program runs; false
// when it could not be started.
[[nodiscard]] bool StartDetachedProgram(const std::string& program, const std::string& argument);

} // namespace jem
