// Start modes, the launch file name rule and the start request record.
#include "PlainFileName.h"
#include "SessionManger.h"
#include "StartRequest.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace jem::test {
namespace {

// Table-driven and byte-level checks of plain functions, with no agent process or monitor running.
// The first two tests map command lines to start modes and application ids to file names. The
// third encodes a start request, checks its bytes at fixed offsets and decodes it again. The tests
// share no state.
TEST(StartMode, FollowsTheCommandLine) {
    TempDir dir;
    const QString file = QString::fromStdString(dir.write("a.jem", "[Farm]\n").string());
    struct Case {
        QStringList args;
        int mode;
    };
    // Mode 1 needs an existing file as first argument, and further arguments don't matter; a
    // folder or a missing path gives 2. The switches count only with exactly one argument after
    // them, so "/N" alone and "/N APP1 more" both fall back to 2.
    for (const Case& c : {Case{{}, 2}, Case{{file}, 1}, Case{{file, "x", "y"}, 1}, Case{{"/N", "APP1"}, 4},
                          Case{{"/n", "APP1"}, 4}, Case{{"/F", "APP1"}, 3}, Case{{"/f", "APP1"}, 3},
                          Case{{"/N"}, 2}, Case{{"/N", "APP1", "more"}, 2}, Case{{"/X", "APP1"}, 2},
                          Case{{(dir / "missing.jem").c_str()}, 2}, Case{{dir.path().c_str()}, 2}}) {
        EXPECT_EQ(GetStartMode(c.args), c.mode) << c.args.join(' ').toStdString();
    }
}

TEST(LaunchFileName, FollowsTheApplicationId) {
    struct Case {
        std::string id;
        const char* name; // null: named by the id's digest
    };
    // A path is cut after its last separator or drive colon, yet "ApP-odd\id" gets a digest
    // instead of "id.jem". Ids holding a NUL pass their length, as the constructor would otherwise
    // stop at the NUL.
    const Case cases[] = {{"APP_NOTEPAD", "APP_NOTEPAD.jem"},
                          {"app00000001", "app00000001.jem"},
                          {"C:\\Tools\\tool", "tool.jem"},
                          {"D:report", "report.jem"},
                          {"/opt/apps/calc", "calc.jem"},
                          {"plain", "plain.jem"},
                          {"ApP-odd\\id", nullptr},
                          {"APP/../../.profile", nullptr},
                          {"", nullptr},
                          {std::string("DefaultFarm.ini\0x", 17), nullptr},
                          {std::string("APP\0/x", 6), "x.jem"},
                          {"APP\nline", nullptr},
                          {"report.", nullptr}}; // "report..jem" holds ".."
    for (const Case& c : cases) {
        const std::string name = LaunchFileName(c.id);
        if (c.name) {
            EXPECT_EQ(name, c.name) << c.id;
            continue;
        }
        // "app-", 32 digest characters and ".jem" make 40.
        EXPECT_EQ(name.size(), 4 + 32 + 4) << c.id;
        EXPECT_EQ(name.rfind("app-", 0), 0u) << c.id;
        EXPECT_TRUE(name.ends_with(".jem")) << c.id;
        EXPECT_TRUE(IsPlainFileName(name)) << c.id;
    }
    // Ids that can't be file names must still get different ones, or two applications would share
    // a launch file.
    EXPECT_NE(LaunchFileName("APP\nA"), LaunchFileName("APP\nB"));
}

TEST(StartRequestRecord, HasTheMonitorLayout) {
    StartRequest request;
    // One length byte can count to 255 at most, so 300 characters come back as 255.
    request.parameter = std::string(300, 'p');
    request.startMode = 4;
    request.kind = kPrepareAndStart;
    request.descriptor.Session.App_id = "APP_CALC";
    const MonitorMessageBytes bytes = EncodeStartRequest(request);
    ASSERT_EQ(bytes.size(), 4141u);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[255], 'p');
    // The mode fills bytes 256 to 259, lowest byte first.
    EXPECT_EQ(bytes[256], 4);
    EXPECT_EQ(bytes[257] | bytes[258] | bytes[259], 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 260, &request.descriptor, sizeof request.descriptor), 0);
    EXPECT_EQ(bytes[4136], 5);
    EXPECT_EQ(bytes[4140], 0);

    const StartRequest back = DecodeStartRequest(bytes);
    EXPECT_EQ(back.parameter, std::string(255, 'p'));
    EXPECT_EQ(back.startMode, 4);
    EXPECT_EQ(back.kind, kPrepareAndStart);
    EXPECT_EQ(back.descriptor.Session.App_id.str(), "APP_CALC");
}

} // namespace
} // namespace jem::test
