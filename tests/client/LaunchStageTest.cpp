// The launch stage's decision: which launches it hands over itself, and which go to the
// session client untouched (no step of the start done twice).
#include "LaunchStage.h"
#include "ClientPrograms.h"
#include "IniFile.h"
#include "LaunchFile.h"
#include "LaunchFileRemoval.h"
#include "LaunchIntegrity.h"
#include "ScopedEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace jem::test {
namespace {

namespace fs = std::filesystem;

struct ShareCase {
    const char* name;
    int mode;
    bool share;
    int appType;
    int authType;
    bool handsOver;
};

class StageDecision : public ::testing::TestWithParam<ShareCase> {};

TEST_P(StageDecision, FollowsTheClientsSharingRule) {
    const ShareCase& c = GetParam();
    TLaunchDescriptor d{};
    d.Session.Screen_FULL = c.mode;
    d.Session.ShareSession = c.share;
    d.Session.App_type_mode = c.appType;
    d.Farm.Auth_Type = c.authType;
    EXPECT_EQ(StageMayHandOver(d), c.handsOver);
}

INSTANTIATE_TEST_SUITE_P(
    Launches, StageDecision,
    ::testing::Values(ShareCase{"Seamless", 3, true, 0, 0, true},
                      ShareCase{"FullScreen", 1, true, 0, 0, true},
                      ShareCase{"SeamlessWithoutShareSession", 3, false, 0, 0, false},
                      ShareCase{"Window", 0, true, 0, 0, false},
                      ShareCase{"Proportion", 2, true, 0, 0, false},
                      ShareCase{"FixedWindow", 4, true, 0, 0, false},
                      // An application of type 1 is never seamless and never shared...
                      ShareCase{"SeamlessApplicationOfType1", 3, true, 1, 0, false},
                      // ...but full screen it is shared as any other.
                      ShareCase{"FullScreenApplicationOfType1", 1, true, 1, 0, true},
                      // The USB key is checked (and its absence shown) by the session client.
                      ShareCase{"UsbKeyAccount", 3, true, 0, 2, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Records what the stage asked of the world.
struct Calls {
    std::vector<std::pair<std::string, std::string>> handOvers;
    std::vector<std::string> recorded; // App_id of each recorded launch
    int registrations = 0;
    bool taken = true; // what the running client answers

    LaunchStageParts parts() {
        return {.handOver =
                    [this](const std::string& key, const std::string& appId) {
                        handOvers.emplace_back(key, appId);
                        return taken;
                    },
                .recordLastLaunch =
                    [this](const TLaunchDescriptor& d) { recorded.push_back(d.Session.App_id.str()); },
                .registerFileTypes = [this] { ++registrations; }};
    }
};

class Stage : public ::testing::Test {
protected:
    TLaunchDescriptor sharedLaunch() const {
        TLaunchDescriptor d{};
        d.Session.Server_Address = "10.0.0.5:3390";
        d.Session.Login_User = "75736572";
        d.Session.App_id = "APP_WRITER";
        d.Session.Screen_FULL = 3;
        d.Session.ShareSession = true;
        return d;
    }
    fs::path write(const TLaunchDescriptor& d, const std::string& name = "launch.jem") const {
        IniFile ini;
        WriteLaunchFile(ini, d);
        EXPECT_TRUE(ini.save(dir / name));
        return dir / name;
    }
    TempDir dir;
    Calls calls;
};

TEST_F(Stage, HandsASharedLaunchOverAndDoesTheOwedStepsOnce) {
    for (const bool deleteAfterRead : {false, true}) {
        Calls c;
        TLaunchDescriptor d = sharedLaunch();
        d.Session.Delete_After_Read = deleteAfterRead;
        const fs::path file = write(d);
        TLaunchDescriptor read{}; // host and port as the file gives them
        ASSERT_EQ(ReadLaunchFile(IniFile::load(file), read), 0);
        EXPECT_EQ(RunLaunchStage({file.string(), "ignored"}, c.parts()), LaunchStageOutcome::HandedOver);
        ASSERT_EQ(c.handOvers.size(), 1u);
        EXPECT_EQ(c.handOvers[0].first, MakeShareKey(read));
        EXPECT_NE(c.handOvers[0].first.find("10.0.0.5|3390|"), std::string::npos);
        EXPECT_EQ(c.handOvers[0].second, "APP_WRITER");
        EXPECT_EQ(c.recorded, std::vector<std::string>{"APP_WRITER"});
        EXPECT_EQ(c.registrations, 1);
        EXPECT_EQ(fs::exists(file), !deleteAfterRead);
    }
}

// Delete_After_Read removes the launch file it was started on, and in the data folder only a
// ".jem" file: the settings file, even when named as the launch, stays.
TEST_F(Stage, DeleteAfterReadSparesTheSettingsFolder) {
    ScopedEnv env("XDG_CONFIG_HOME", (dir / "config").string());
    const fs::path data = dir / "config/QELClient";
    fs::create_directories(data);
    TLaunchDescriptor d = sharedLaunch();
    d.Session.Delete_After_Read = true;
    const fs::path settings = write(d, "config/QELClient/DefaultFarm.ini");
    const fs::path own = write(d, "config/QELClient/APP_WRITER.jem");
    const fs::path opened = write(d, "Downloads.jem");
    fs::create_symlink(opened, dir / "link.jem");
    for (const fs::path& file : {settings, own, dir / "link.jem", opened})
        EXPECT_EQ(RunLaunchStage({file.string()}, calls.parts()), LaunchStageOutcome::HandedOver) << file;
    EXPECT_TRUE(fs::exists(settings));
    EXPECT_FALSE(fs::exists(own));
    EXPECT_FALSE(fs::exists(opened));
    EXPECT_TRUE(fs::is_symlink(dir / "link.jem")); // a link is no launch file of its own
    // A relative name in the data folder is the same file.
    const fs::path before = fs::current_path();
    fs::current_path(data);
    EXPECT_FALSE(RemoveReadLaunchFile("DefaultFarm.ini", data));
    fs::current_path(before);
    EXPECT_TRUE(fs::exists(settings));
}

// No running client took it: the session client gets the launch with nothing done yet.
TEST_F(Stage, LeavesALaunchNobodyTookToTheSessionClient) {
    calls.taken = false;
    TLaunchDescriptor d = sharedLaunch();
    d.Session.Delete_After_Read = true;
    const fs::path file = write(d);
    EXPECT_EQ(RunLaunchStage({file.string()}, calls.parts()), LaunchStageOutcome::RunClient);
    EXPECT_EQ(calls.handOvers.size(), 1u);
    EXPECT_TRUE(calls.recorded.empty());
    EXPECT_EQ(calls.registrations, 0);
    EXPECT_TRUE(fs::exists(file));
}

// Launches the stage must not touch: no IPC is tried, nothing recorded or registered.
TEST_F(Stage, LeavesEveryOtherStartToTheSessionClient) {
    TLaunchDescriptor window = sharedLaunch();
    window.Session.Screen_FULL = 0;
    const fs::path windowFile = write(window, "window.jem");
    const fs::path folder = dir / "folder.jem";
    fs::create_directories(folder);
    const fs::path garbage = dir.write("garbage.jem", "not a launch\n");
    const fs::path unreadable = write(sharedLaunch(), "unreadable.jem");
    ::chmod(unreadable.c_str(), 0);
    const bool rootReads = ::access(unreadable.c_str(), R_OK) == 0;

    // A file named like a request is still a request.
    const fs::path request = write(sharedLaunch(), "--logoff");
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    std::vector<std::vector<std::string>> starts{{},
                                                 {windowFile.string()},
                                                 {(dir / "missing.jem").string()},
                                                 {folder.string()},
                                                 {garbage.string()},
                                                 {"--logoff"}};
    if (!rootReads)
        starts.push_back({unreadable.string()});
    for (const auto& arguments : starts) {
        Calls c;
        EXPECT_EQ(RunLaunchStage(arguments, c.parts()), LaunchStageOutcome::RunClient)
            << (arguments.empty() ? "no argument" : arguments[0]);
        EXPECT_TRUE(c.handOvers.empty());
        EXPECT_TRUE(c.recorded.empty());
        EXPECT_EQ(c.registrations, 0);
    }
    fs::current_path(before);
}

TEST(ClientPrograms, SessionClientBesideTheStageOrInLibJem) {
    TempDir root;
    const fs::path bin = root / "bin";
    fs::create_directories(bin);
    root.write("lib/jem/JemClientSession", "#!/bin/sh\n");
    ::chmod((root / "lib/jem/JemClientSession").c_str(), 0755);
    EXPECT_EQ(fs::path(SessionClientProgramFor(bin)).lexically_normal(), root / "lib/jem/JemClientSession");
    root.write("bin/JemClientSession", "#!/bin/sh\n");
    ::chmod((root / "bin/JemClientSession").c_str(), 0755);
    EXPECT_EQ(fs::path(SessionClientProgramFor(bin)).lexically_normal(), root / "bin/JemClientSession");
}

// The launch-file type names the stage, also when the session client registers it.
TEST(ClientPrograms, LaunchStageFromEitherProgram) {
    TempDir root;
    root.write("bin/JemClient", "#!/bin/sh\n");
    ::chmod((root / "bin/JemClient").c_str(), 0755);
    fs::create_directories(root / "lib/jem");
    EXPECT_EQ(LaunchStageProgramFor(root / "bin"), (root / "bin/JemClient").string());
    EXPECT_EQ(LaunchStageProgramFor(root / "lib/jem"), (root / "bin/JemClient").string());
}

} // namespace
} // namespace jem::test
