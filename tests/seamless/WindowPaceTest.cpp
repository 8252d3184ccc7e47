// The pace of new windows: a burst at once, then a steady rate.
#include "WindowPace.h"

#include <gtest/gtest.h>

namespace jem::seamless {
namespace {

using namespace std::chrono_literals;

TEST(WindowPace, ABurstThenASteadyRate) {
    WindowPace pace(3, 4);
    const auto t0 = WindowPace::Clock::time_point{} + 100s;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(pace.take(t0)) << i;
    EXPECT_FALSE(pace.take(t0));
    EXPECT_EQ(pace.wait(t0), 250ms);
    EXPECT_FALSE(pace.take(t0 + 200ms));
    EXPECT_EQ(pace.wait(t0 + 200ms), 50ms);
    EXPECT_TRUE(pace.take(t0 + 250ms));
    EXPECT_FALSE(pace.take(t0 + 260ms));
    // Over ten seconds no more than the rate, however often asked.
    int taken = 0;
    for (auto t = t0 + 300ms; t < t0 + 10300ms; t += 10ms)
        taken += pace.take(t) ? 1 : 0;
    EXPECT_GE(taken, 39);
    EXPECT_LE(taken, 41);
    // A quiet while fills the burst again, never beyond it.
    const auto later = t0 + 60s;
    EXPECT_EQ(pace.wait(later), 0ms);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(pace.take(later)) << i;
    EXPECT_FALSE(pace.take(later));
}

} // namespace
} // namespace jem::seamless
