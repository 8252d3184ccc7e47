// Requests of other processes wait while a step runs and come afterwards, in order, from the
// event loop.
#include "RequestGate.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace jem::test {
namespace {

struct GateRig {
    std::vector<std::string> handled;
    std::deque<std::function<void()>> loop; // what the event loop will run
    RequestGate gate{[this](const StartRequest& r) { handled.push_back(r.parameter); },
                     [this](std::function<void()> f) { loop.push_back(std::move(f)); }};
    void RunLoop() {
        while (!loop.empty()) {
            auto f = std::move(loop.front());
            loop.pop_front();
            f();
        }
    }
    static StartRequest Request(const char* name) {
        StartRequest r;
        r.parameter = name;
        return r;
    }
};

TEST(RequestGate, HandsOnAtOnceWhenNoStepRuns) {
    GateRig rig;
    rig.gate.Submit(GateRig::Request("a"));
    EXPECT_EQ(rig.handled, std::vector<std::string>{"a"});
}

TEST(RequestGate, RequestsDuringNestedStepsWaitForTheLastToEnd) {
    GateRig rig;
    {
        RequestGate::Step outer(rig.gate);
        rig.gate.Submit(GateRig::Request("a"));
        {
            RequestGate::Step inner(rig.gate);
            rig.gate.Submit(GateRig::Request("b"));
        }
        rig.RunLoop(); // a nested loop inside the outer step
        EXPECT_TRUE(rig.handled.empty());
        EXPECT_EQ(rig.gate.Waiting(), 2u);
    }
    EXPECT_TRUE(rig.handled.empty()); // not inside the step's last moment either
    rig.RunLoop();
    EXPECT_EQ(rig.handled, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(rig.gate.Waiting(), 0u);
}

} // namespace
} // namespace jem::test
