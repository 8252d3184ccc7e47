// Starting the client program: detached, with nothing of the agent's open but the three
// standard streams, and a start that cannot happen reported as such.
#include "ClientProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace jem::test {
namespace {

namespace fs = std::filesystem;

// Waits for a file the started program writes last (it announces nothing else).
std::string WaitForFile(const fs::path& file) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(file) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ClientProcess, StartsWithOnlyTheStandardStreams) {
    TempDir dir;
    // A descriptor of this process that is inherited by default (no close-on-exec).
    int open[2];
    ASSERT_EQ(::pipe(open), 0);
    const std::string pipeName = fs::read_symlink("/proc/self/fd/" + std::to_string(open[0])).string();

    // find lists its own descriptors, which it has from the shell (no redirection in
    // between), and writes them itself.
    const fs::path script = dir.write("client.sh", "#!/bin/sh\n"
                                                   "find /proc/self/fd -mindepth 1 -fprintf \"$1.tmp\" '%f %l\\n'\n"
                                                   "printf 'arg %s\\n' \"$1\" >> \"$1.tmp\"\n"
                                                   "mv \"$1.tmp\" \"$1\"\n");
    ::chmod(script.c_str(), 0755);
    const fs::path out = dir / "fds with blank.txt";
    ASSERT_TRUE(StartDetachedProgram(script.string(), out.string()));
    const std::string listing = WaitForFile(out);
    ::close(open[0]);
    ::close(open[1]);

    ASSERT_NE(listing.find("arg " + out.string()), std::string::npos) << listing;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("arg ", 0) == 0)
            continue;
        const int fd = std::stoi(line.substr(0, line.find(' ')));
        const std::string target = line.substr(line.find(' ') + 1);
        EXPECT_NE(target, pipeName) << listing;
        // Beyond the standard streams only what find opened itself (its listing, its working
        // folder, the folder it reads) and the shell's script.
        if (fd > 2) {
            const bool own = target == out.string() + ".tmp" || target == script.string() ||
                             target == fs::current_path().string() ||
                             (target.rfind("/proc/", 0) == 0 && target.size() > 3 &&
                              target.compare(target.size() - 3, 3, "/fd") == 0);
            EXPECT_TRUE(own) << listing;
        }
    }
}

TEST(ClientProcess, ProgramThatCannotRunIsReported) {
    TempDir dir;
    const fs::path notExecutable = dir.write("plain.txt", "text\n");
    for (const std::string& program : {(dir / "missing").string(), notExecutable.string(), dir.path().string()})
        EXPECT_FALSE(StartDetachedProgram(program, "x")) << program;
}

} // namespace
} // namespace jem::test
