// The client's picture of the server's windows: what each message changes, the stacking it
// derives, and its bound on the number of windows.
#include "WindowModel.h"

#include <gtest/gtest.h>

namespace jem::seamless {
namespace {

WindowUpdate window(uint32_t id, int x = 10, const std::string& title = "w") {
    WindowUpdate w;
    w.id = id;
    w.rect = {x, 20, 300, 200};
    w.title = title;
    return w;
}

using Ids = std::vector<uint32_t>;

TEST(WindowModel, ReportsWhatEachMessageChanged) {
    WindowModel model;
    EXPECT_EQ(model.apply(window(1)).added, Ids{1});
    EXPECT_TRUE(model.apply(window(1)).empty()); // the same description again changes nothing
    EXPECT_EQ(model.apply(window(1, 50)).updated, Ids{1});
    EXPECT_EQ(model.find(1)->info.rect.x, 50);
    EXPECT_TRUE(model.apply(WindowIcon{2, 1, 1, {0}}).empty()); // no such window
    EXPECT_EQ(model.apply(WindowIcon{1, 1, 1, {0xFF00FF00}}).icons, Ids{1});
    EXPECT_TRUE(model.apply(Focus{1}).focus);
    EXPECT_FALSE(model.apply(Focus{1}).focus);
    const auto gone = model.apply(WindowGone{1});
    EXPECT_EQ(gone.removed, Ids{1});
    EXPECT_TRUE(gone.focus); // the focused window went
    EXPECT_EQ(model.focus(), 0u);
    EXPECT_TRUE(model.apply(WindowGone{1}).empty());
    EXPECT_EQ(model.find(1), nullptr);
}

TEST(WindowModel, StackingFollowsTheServerWithNewWindowsOnTop) {
    WindowModel model;
    for (uint32_t id : {1, 2, 3})
        model.apply(window(id));
    EXPECT_EQ(model.stacking(), (Ids{3, 2, 1})); // newest first until the server says
    EXPECT_TRUE(model.apply(Stacking{{1, 3, 2, 99}}).stacking);
    EXPECT_EQ(model.stacking(), (Ids{1, 3, 2})); // unknown ids left out
    model.apply(window(4));
    EXPECT_EQ(model.stacking(), (Ids{4, 1, 3, 2}));
    model.apply(WindowGone{3});
    EXPECT_EQ(model.stacking(), (Ids{4, 1, 2}));
}

TEST(WindowModel, WindowsTheStackingLeavesOutAreGone) {
    WindowModel model;
    for (uint32_t id : {1, 2, 3})
        model.apply(window(id));
    model.apply(Focus{2});
    const auto changes = model.apply(Stacking{{3, 1}});
    EXPECT_EQ(changes.removed, Ids{2});
    EXPECT_TRUE(changes.focus);
    EXPECT_EQ(model.find(2), nullptr);
    EXPECT_EQ(model.stacking(), (Ids{3, 1}));
    EXPECT_EQ(model.apply(Stacking{}).removed, (Ids{1, 3}));
    EXPECT_TRUE(model.windows().empty());
}

// Further sizes join the icon the last WindowIcon gave, which starts the set anew; each size
// once, and no more sizes than the bound.
TEST(WindowModel, IconSizesJoinTheIconUpToTheirBound) {
    WindowModel model;
    model.apply(window(1));
    EXPECT_TRUE(model.apply(WindowIconSize{1, 16, 16, std::vector<uint32_t>(256, 1)}).empty()); // no icon yet
    model.apply(WindowIcon{1, 32, 32, std::vector<uint32_t>(1024, 2)});
    EXPECT_EQ(model.apply(WindowIconSize{1, 16, 16, std::vector<uint32_t>(256, 3)}).icons, Ids{1});
    EXPECT_EQ(model.apply(WindowIconSize{1, 16, 16, std::vector<uint32_t>(256, 4)}).icons, Ids{1}); // replaced
    EXPECT_EQ(model.apply(WindowIconSize{1, 32, 32, std::vector<uint32_t>(1024, 5)}).icons, Ids{1});
    ASSERT_EQ(model.find(1)->moreSizes.size(), 1u);
    EXPECT_EQ(model.find(1)->moreSizes[0].pixels[0], 4u);
    EXPECT_EQ(model.find(1)->icon->pixels[0], 5u);
    for (uint16_t side = 1; side <= 20; ++side)
        model.apply(WindowIconSize{1, side, 1, std::vector<uint32_t>(side, 6)});
    EXPECT_EQ(model.find(1)->moreSizes.size(), kMaxIconSizes - 1);
    model.apply(WindowIcon{1, 8, 8, std::vector<uint32_t>(64, 7)});
    EXPECT_TRUE(model.find(1)->moreSizes.empty());
    EXPECT_TRUE(model.apply(WindowIconSize{2, 16, 16, std::vector<uint32_t>(256, 1)}).empty()); // no such window
}

// The bound is what applications need, far below what a stacking may list: a server's
// thousands of windows are not kept.
TEST(WindowModel, KeepsAtMostTheBoundOfWindows) {
    WindowModel model;
    const auto bound = static_cast<uint32_t>(kMaxLocalWindows);
    for (uint32_t id = 1; id <= bound + 10; ++id)
        model.apply(window(id));
    EXPECT_EQ(model.windows().size(), kMaxLocalWindows);
    EXPECT_LE(kMaxLocalWindows, 64u);
    const WindowModel::Changes refused = model.apply(window(bound + 20));
    EXPECT_TRUE(refused.empty());
    EXPECT_TRUE(refused.refused);
    EXPECT_EQ(model.apply(window(1, 99)).updated, Ids{1}); // known windows still follow
    EXPECT_FALSE(model.apply(window(2, 99)).refused);
    model.apply(WindowGone{1});
    EXPECT_EQ(model.apply(window(bound + 20)).added, Ids{bound + 20}); // room again
}

} // namespace
} // namespace jem::seamless
