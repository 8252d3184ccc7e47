#include "CommandOutput.h"

#include <chrono>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using jem::RunForOutput;

TEST(CommandOutput, OutputOfASuccessfulProgram) {
    EXPECT_EQ(RunForOutput({"sh", "-c", "echo 'a b'; echo c"}, 10s), std::optional<std::string>("a b\nc\n"));
    EXPECT_EQ(RunForOutput({"sh", "-c", "echo partial; exit 3"}, 10s), std::nullopt);
    EXPECT_EQ(RunForOutput({"/no/such/program"}, 10s), std::nullopt);
    EXPECT_EQ(RunForOutput({}, 10s), std::nullopt);
}

// A program that hangs, with its output open or closed, is killed when the time is up.
TEST(CommandOutput, HangingProgramsAreKilledAtTheDeadline) {
    for (const char* script : {"sleep 60", "exec >&-; sleep 60"}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(RunForOutput({"sh", "-c", script}, 200ms), std::nullopt) << script;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << script;
    }
}
