// The session in device pixels: its size and scale for the server, and points mapped back.

#include "DisplayScale.h"

#include <gtest/gtest.h>

using namespace jem::rdp;

TEST(DisplayScale, SessionIsAskedForInDevicePixelsWithTheScreensScale) {
    struct Case {
        double ratio;
        QSize logical;
        QSize device;
        uint32_t desktopScale;
        uint32_t deviceScale;
    };
    // The device size is the logical size times the ratio, with a half going down: 1707 x 1.5 =
    // 2560.5 gives 2560. The desktop scale is the ratio in percent but stops at 500 for a ratio of
    // 6, while the size still grows in full. The device scale comes out as 100, 140 or 180.
    const Case cases[] = {
        {1.0, {1280, 800}, {1280, 800}, 100, 100},  {1.25, {1024, 640}, {1280, 800}, 125, 140},
        {1.5, {1280, 800}, {1920, 1200}, 150, 140}, {2.0, {1280, 800}, {2560, 1600}, 200, 180},
        {1.5, {1707, 1067}, {2560, 1600}, 150, 140}, // a 2560x1600 screen, its logical size rounded up
        {3.0, {800, 600}, {2400, 1800}, 300, 180},  {6.0, {400, 300}, {2400, 1800}, 500, 180},
        {0.0, {640, 480}, {640, 480}, 100, 100}, // a screen without a ratio counts as 1
    };
    for (const Case& c : cases) {
        const SessionScale s = ScaleForSession(c.logical, c.ratio);
        EXPECT_EQ(s.deviceSize, c.device) << c.ratio;
        EXPECT_EQ(s.desktopScaleFactor, c.desktopScale) << c.ratio;
        EXPECT_EQ(s.deviceScaleFactor, c.deviceScale) << c.ratio;
    }
}

TEST(DisplayScale, LogicalPointsReachTheRemotePixelUnderThem) {
    struct Case {
        double ratio;
        QPointF logical;
        QPoint remote;
    };
    // A point is scaled first and made whole afterwards: 601 / 1.5 is about 400.67, and cutting
    // that to 400 before scaling would give 600.
    const Case cases[] = {
        {1.0, {300, 200}, {300, 200}},
        {2.0, {300, 200}, {600, 400}},
        {2.0, {300.5, 200.5}, {601, 401}},
        {1.5, {601 / 1.5, 799 / 1.5}, {601, 799}}, // not cut down to the pixel before
        {2.0, {-3, 40000}, {0, 65535}},           // clamped to what the wire carries
    };
    for (const Case& c : cases)
        EXPECT_EQ(RemotePoint(c.logical, c.ratio), c.remote) << c.ratio << " " << c.logical.x();
}

// Edges are rounded outwards, so a logical pixel that a change touches only in part is still
// inside the area.
TEST(DisplayScale, ChangedPictureAreasCoverTheirLogicalPixels) {
    EXPECT_EQ(LogicalArea(QRect(10, 20, 30, 40), 1.0), QRect(10, 20, 30, 40));
    EXPECT_EQ(LogicalArea(QRect(10, 20, 30, 40), 2.0), QRect(5, 10, 15, 20));
    EXPECT_EQ(LogicalArea(QRect(3, 3, 3, 3), 2.0), QRect(1, 1, 2, 2)); // 1.5 to 3 grows to 1 to 3
}

TEST(DisplayScale, PhysicalSizeOnlyWithinWhatTheProtocolAccepts) {
    EXPECT_EQ(PhysicalSizeMm({344.0, 215.0}), QSize(344, 215));
    EXPECT_EQ(PhysicalSizeMm({0.0, 0.0}), QSize(0, 0));
    // One side out of range clears both: 215 is accepted above, yet with a width of 5 or 20000 the
    // result is 0 by 0.
    EXPECT_EQ(PhysicalSizeMm({5.0, 215.0}), QSize(0, 0));
    EXPECT_EQ(PhysicalSizeMm({20000.0, 215.0}), QSize(0, 0));
    EXPECT_EQ(OrientationDegrees(Qt::LandscapeOrientation), 0);
    EXPECT_EQ(OrientationDegrees(Qt::PortraitOrientation), 90);
    EXPECT_EQ(OrientationDegrees(Qt::InvertedLandscapeOrientation), 180);
    EXPECT_EQ(OrientationDegrees(Qt::InvertedPortraitOrientation), 270);
}
