#pragma once

#include <cstdlib>
#include <filesystem>

namespace jem::test {

// The environment names the folders when ctest runs the test; the build's own values stand
// in when a test binary is started by hand.
inline std::filesystem::path sourceDir() {
    const char* dir = std::getenv("JEM_SOURCE_DIR");
    return dir && *dir ? dir : JEM_TEST_SOURCE_DIR;
}

inline std::filesystem::path binDir() {
    const char* dir = std::getenv("JEM_BIN_DIR");
    return dir && *dir ? dir : JEM_TEST_BIN_DIR;
}

} // namespace jem::test
