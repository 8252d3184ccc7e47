// Linked into every test program: the environment each test may rely on, whatever runs it
// (ctest, or the binary started by hand). Values already set by the caller are kept.
#include <cstdlib>

namespace {

struct TestEnvironment {
    TestEnvironment() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ::setenv("JEM_BIN_DIR", JEM_TEST_BIN_DIR, 0);
        ::setenv("JEM_SOURCE_DIR", JEM_TEST_SOURCE_DIR, 0);
    }
} const testEnvironment;

} // namespace
