#include "ProgramFolder.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "XdgPaths.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using jem::test::ScopedEnv;
using jem::test::TempDir;
namespace fs = std::filesystem;

TEST(ProgramFolder, ExecutableFolderIsWhereThisTestRuns) {
    std::string folder = jem::ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(fs::exists(fs::path(folder) / "test_desktop"));
}

TEST(ProgramFolder, ResourcesBesideTheProgramWinOverTheInstalledLayout) {
    TempDir root;
    fs::path bin = root / "bin";
    fs::create_directories(bin);
    root.write("share/jem/Resource.ini", "[DefaultLanguage]\n");
    // Installed layout: nothing beside the program.
    EXPECT_EQ(jem::ProgramFolderFor(bin), (root / "share/jem/").string());
    root.write("bin/Resource.ini", "[DefaultLanguage]\n");
    EXPECT_EQ(jem::ProgramFolderFor(bin), bin.string() + "/");
    // A private program among the plug-ins in lib/jem finds the same installed folder.
    fs::create_directories(root / "lib/jem");
    EXPECT_EQ(jem::ProgramFolderFor(root / "lib/jem"), (root / "share/jem/").string());
    EXPECT_EQ(jem::ProgramFolderFor((root / "lib/jem").string() + "/"), (root / "share/jem/").string());
    // Neither: the program's own folder.
    TempDir bare;
    EXPECT_EQ(jem::ProgramFolderFor(bare.path()), bare.path().string() + "/");
}

TEST(ProgramFolder, PluginsBesideTheProgramThenInLibJem) {
    auto folders = jem::PluginFoldersFor("/opt/x/bin");
    EXPECT_EQ(folders, (std::vector<std::string>{"/opt/x/bin/", "/opt/x/lib/jem/"}));
}

TEST(XdgPaths, EnvironmentThenHomeDefaults) {
    ScopedEnv env;
    env.set("HOME", "/home/someone").set("XDG_CONFIG_HOME", std::nullopt).set("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(jem::XdgConfigHome(), fs::path("/home/someone/.config"));
    EXPECT_EQ(jem::XdgDataHome(), fs::path("/home/someone/.local/share"));
    // Relative values are ignored, as the base directory rules say.
    env.set("XDG_CONFIG_HOME", "relative/cfg").set("XDG_DATA_HOME", "/d");
    EXPECT_EQ(jem::XdgConfigHome(), fs::path("/home/someone/.config"));
    EXPECT_EQ(jem::XdgDataHome(), fs::path("/d"));
}

TEST(XdgPaths, CacheHomeAndDataDirs) {
    ScopedEnv env;
    env.set("HOME", "/home/someone").set("XDG_CACHE_HOME", std::nullopt).set("XDG_DATA_DIRS", std::nullopt);
    EXPECT_EQ(jem::XdgCacheHome(), fs::path("/home/someone/.cache"));
    EXPECT_EQ(jem::XdgDataDirs(), (std::vector<fs::path>{"/usr/local/share", "/usr/share"}));
    env.set("XDG_CACHE_HOME", "/c").set("XDG_DATA_DIRS", "/a::rel:/b/");
    EXPECT_EQ(jem::XdgCacheHome(), fs::path("/c"));
    EXPECT_EQ(jem::XdgDataDirs(), (std::vector<fs::path>{"/a", "/b/"}));
}

TEST(XdgPaths, RuntimeDirFallbackIsPrivate) {
    TempDir tmp;
    ScopedEnv env;
    env.set("XDG_RUNTIME_DIR", "/run/user/4242");
    EXPECT_EQ(jem::XdgRuntimeDir(), fs::path("/run/user/4242"));
    env.set("XDG_RUNTIME_DIR", std::nullopt).set("TMPDIR", tmp.path().string());
    fs::path dir = jem::XdgRuntimeDir();
    ASSERT_EQ(dir, tmp / ("jem-runtime-" + std::to_string(::geteuid())));
    struct stat info {};
    ASSERT_EQ(::stat(dir.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A folder others can enter is passed over for a private one beside it.
    ::chmod(dir.c_str(), 0755);
    const fs::path other = jem::XdgRuntimeDir();
    EXPECT_EQ(other.parent_path(), tmp.path());
    EXPECT_NE(other, dir);
}

// In a shared /tmp anybody may make the folder's name first: the user's processes then all
// find one private folder of their own beside it, and never use the other's.
TEST(XdgPaths, PrivateTempFolderPassesOverWhatOthersMadeFirst) {
    TempDir tmp;
    ScopedEnv env("TMPDIR", tmp.path().string());
    const bool root = ::geteuid() == 0;
    const fs::path wanted = tmp / "jem-7";
    const fs::path elsewhere = tmp / "elsewhere";
    fs::create_directory(elsewhere);
    ::chmod(elsewhere.c_str(), 0700);
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    std::vector<Case> cases = {
        {"open to all",
         [&] {
             fs::create_directory(wanted);
             ::chmod(wanted.c_str(), 0777);
         }},
        {"open to the group",
         [&] {
             fs::create_directory(wanted);
             ::chmod(wanted.c_str(), 0750);
         }},
        {"a link", [&] { fs::create_directory_symlink(elsewhere, wanted); }},
        {"a file", [&] { tmp.write("jem-7", "x"); }},
    };
    if (root) {
        cases.push_back({"another user's", [&] {
                             fs::create_directory(wanted);
                             ::chmod(wanted.c_str(), 0700);
                             ASSERT_EQ(::chown(wanted.c_str(), 65534, 65534), 0);
                         }});
        // The other user's decoy in the name of a fallback folder, first by name.
        cases.back().make = [&, make = cases.back().make] {
            make();
            fs::create_directory(tmp / "jem-7.000000");
            ::chmod((tmp / "jem-7.000000").c_str(), 0700);
            ASSERT_EQ(::chown((tmp / "jem-7.000000").c_str(), 65534, 65534), 0);
        };
    }
    for (const Case& c : cases) {
        for (const auto& entry : fs::directory_iterator(tmp.path()))
            if (entry.path() != elsewhere)
                fs::remove_all(entry.path());
        c.make();
        const fs::path found = jem::PrivateTempFolder("jem-7");
        ASSERT_FALSE(found.empty()) << c.what;
        EXPECT_EQ(found.parent_path(), tmp.path()) << c.what;
        EXPECT_EQ(found.filename().string().rfind("jem-7.", 0), 0u) << c.what;
        EXPECT_NE(found.filename(), "jem-7.000000") << c.what;
        struct stat info {};
        ASSERT_EQ(::lstat(found.c_str(), &info), 0) << c.what;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << c.what;
        EXPECT_EQ(info.st_uid, ::geteuid()) << c.what;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << c.what;
        // Found again, not made again.
        EXPECT_EQ(jem::PrivateTempFolder("jem-7"), found) << c.what;
    }
    EXPECT_TRUE(fs::is_empty(elsewhere));
    // Free again: the name itself.
    for (const auto& entry : fs::directory_iterator(tmp.path()))
        fs::remove_all(entry.path());
    EXPECT_EQ(jem::PrivateTempFolder("jem-7"), wanted);
}

TEST(XdgPaths, EnsurePrivateFolderCreatesWithMode) {
    TempDir tmp;
    fs::path folder = tmp / "a/b/QELClient";
    ASSERT_TRUE(jem::EnsurePrivateFolder(folder));
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    tmp.write("file", "x");
    EXPECT_FALSE(jem::EnsurePrivateFolder(tmp / "file"));
}
