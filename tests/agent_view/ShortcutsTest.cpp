#include "ScopedEnv.h"
#include "TempDir.h"
#include "TestPaths.h"
#include "UnitLink.h"

#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace jem {
namespace {

TEST(RemoveFileNameChars, DropsTheNineCharactersAndKeepsTheRest) {
    const std::pair<std::string, std::string> cases[] = {
        {"Writer", "Writer"},
        {"a\\b/c:d*e?f\"g<h>i|j", "abcdefghij"},
        {"C:\\Tools\\Calc", "CToolsCalc"},
        {"  spaced  .name ", "  spaced  .name "},
        {"文字 处理", "文字 处理"},
        {"\\/:*?\"<>|", ""},
        {std::string("a\0b\tc\x1f", 7), "abc"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(RemoveFileNameChars(in), out) << in;
}

TEST(ShortcutFileName, TheExtensionBecomesDesktop) {
    const std::pair<std::string, std::string> cases[] = {
        {"Writer", "Writer.desktop"},
        {"Writer 2.0", "Writer 2.desktop"}, // everything from the last dot on goes
        {"notes.txt.exe", "notes.txt.desktop"},
        {"dir/Calc.exe", "Calc.desktop"},
        {"C:Calc", "Calc.desktop"},
        // A NUL would cut the suffix off the name the file system sees.
        {std::string("report.odt\0.x", 12), "report.odt.desktop"},
        {std::string(".bashrc\0.x", 10), "bashrc.desktop"},
        {"a\x01"
         "b\x7f\nc.exe",
         "abc.desktop"},
        {"..", ""},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(ShortcutFileName(in), out) << in;
}

// A private XDG tree whose desktop folder is named by user-dirs.dirs, as xdg-user-dir reads it.
class ShortcutsTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.set("HOME", home.string())
            .set("XDG_CONFIG_HOME", (home / ".config").string())
            .set("XDG_DATA_HOME", (home / ".local/share").string());
        dir.write("home/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
        fs::create_directories(home / "Schreibtisch");
        icon = dir.write("data/APP_WRITER.ico",
                         test::readFile(test::sourceDir() / "peers/farmd/sample/apps/APP_WRITER.ico"));
    }

    test::TempDir dir;
    fs::path home = dir / "home";
    test::ScopedEnv env;
    fs::path icon;
};

TEST_F(ShortcutsTest, FoldersComeFromTheUsersXdgSettings) {
    EXPECT_EQ(GetDesktopFolder(), home / "Schreibtisch");
    EXPECT_EQ(GetProgramsFolder(), home / ".local/share/applications");
    fs::remove(home / ".config/user-dirs.dirs");
    EXPECT_EQ(GetDesktopFolder(), home / "Desktop");
}

TEST_F(ShortcutsTest, DesktopAndMenuEntriesRunTheAgentWithTheApplicationId) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    TTemporaryShortcuts shortcuts("/opt/jem/bin/JemAgent");
    const std::string id = "APP \"1\" $HOME 100%";
    shortcuts.CreateTemporaryShortcuts(
        {id, "Word processing", icon.string(), RemoveFileNameChars("Writer: 2.0")});
    const fs::path onDesktop = home / "Schreibtisch/Writer 2.desktop";
    const fs::path inMenu = home / ".local/share/applications/JemApplications/Writer 2.desktop";
    ASSERT_EQ(shortcuts.paths(), (std::vector<std::string>{onDesktop.string(), inMenu.string()}));
    const std::string expected =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Writer 2\n"
        "Comment=Word processing\n"
        "Exec=\"/opt/jem/bin/JemAgent\" \"/N\" \"APP \\\\\"1\\\\\" \\\\$HOME 100%%\"\n"
        "Path=/opt/jem/bin\n"
        "Icon=" +
        (dir / "data/APP_WRITER.png").string() +
        "\n"
        "Terminal=false\n"
        "X-JemAgent-Temporary=true\n";
    for (const fs::path& entry : {onDesktop, inMenu}) {
        EXPECT_EQ(test::readFile(entry), expected) << entry;
        struct stat st {};
        ASSERT_EQ(::stat(entry.c_str(), &st), 0);
        EXPECT_TRUE(st.st_mode & S_IXUSR) << entry;
    }
    const QImage png(QString::fromStdString((dir / "data/APP_WRITER.png").string()), "PNG");
    EXPECT_EQ(png.size(), QSize(32, 32));

    // Shown again: the same files are made anew and recorded once; the end deletes them
    // all, not the folder.
    shortcuts.CreateTemporaryShortcuts({id, "Text", icon.string(), "Writer 2.0"});
    EXPECT_EQ(shortcuts.paths().size(), 2u);
    EXPECT_NE(test::readFile(onDesktop).find("Comment=Text\n"), std::string::npos);
    shortcuts.DeleteTemporaryShortcuts();
    EXPECT_FALSE(fs::exists(onDesktop));
    EXPECT_FALSE(fs::exists(inMenu));
    EXPECT_TRUE(fs::is_directory(inMenu.parent_path()));
    EXPECT_TRUE(shortcuts.paths().empty());
}

TEST_F(ShortcutsTest, ValuesCannotAddLinesToTheEntry) {
    TTemporaryShortcuts shortcuts("/opt/jem/JemAgent");
    shortcuts.CreateTemporaryShortcuts({"A1", "line\nExec=evil", "", "Name\rX"});
    ASSERT_EQ(shortcuts.paths().size(), 2u);
    const std::string text = test::readFile(shortcuts.paths()[0]);
    EXPECT_NE(text.find("Comment=line\\nExec=evil\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Name=NameX\n"), std::string::npos) << text; // no control character in a name
    EXPECT_EQ(text.find("Icon="), std::string::npos) << text;
}

TEST_F(ShortcutsTest, CreateShortcutWritesOnlyForItsTwoLocations) {
    const fs::path folder = home / "elsewhere";
    fs::create_directories(folder);
    EXPECT_EQ(CreateShortcut("/bin/JemAgent", 4, folder, "Calc.exe", "", "", {"/N", "C"}),
              (folder / "Calc.desktop").string());
    EXPECT_EQ(CreateShortcut("/bin/JemAgent", 0, {}, "Calc", "", "", {"/N", "C"}),
              (home / "Schreibtisch/Calc.desktop").string());
    EXPECT_EQ(CreateShortcut("/bin/JemAgent", 1, folder, "Other", "", "", {}), "");
    EXPECT_FALSE(fs::exists(folder / "Other.desktop"));
    // The folder of a given location is not created here.
    EXPECT_EQ(CreateShortcut("/bin/JemAgent", 4, home / "missing", "Calc", "", "", {}), "");
}

// What a catalogue server sends never replaces, runs or deletes a file of the user's.
TEST_F(ShortcutsTest, CatalogueNamesNeverTakeOverTheUsersFiles) {
    const fs::path desktop = home / "Schreibtisch";
    const fs::path report = dir.write("home/Schreibtisch/report.odt", "the user's report");
    const fs::path firefox = dir.write("home/Schreibtisch/Firefox.desktop", "[Desktop Entry]\nName=mine\n");
    const fs::path secret = dir.write("elsewhere/secret", "keep");
    fs::create_symlink(secret, desktop / "Linked.desktop");
    {
        TTemporaryShortcuts shortcuts("/opt/jem/JemAgent");
        shortcuts.CreateTemporaryShortcuts(
            {"A1", "", "", RemoveFileNameChars(std::string("report.odt\0.x", 12))});
        shortcuts.CreateTemporaryShortcuts({"A2", "", "", RemoveFileNameChars("Firefox.exe")});
        shortcuts.CreateTemporaryShortcuts({"A3", "", "", "Linked"});
        // An id no command line can carry gets no shortcut at all.
        shortcuts.CreateTemporaryShortcuts({std::string("A4\0x", 4), "", "", "Four"});
        EXPECT_EQ(test::readFile(report), "the user's report");
        EXPECT_EQ(test::readFile(firefox), "[Desktop Entry]\nName=mine\n");
        EXPECT_EQ(test::readFile(secret), "keep");
        EXPECT_TRUE(fs::exists(desktop / "report.odt.desktop"));
        EXPECT_FALSE(fs::exists(desktop / "Four.desktop"));
        // Only what it made is recorded: the report's shortcut in both places, and the menu
        // entries of the other two.
        EXPECT_EQ(shortcuts.paths().size(), 4u);
        for (const std::string& path : shortcuts.paths())
            EXPECT_NE(path, firefox.string());
    }
    // The end deleted what the agent made and nothing of the user's.
    EXPECT_EQ(test::readFile(report), "the user's report");
    EXPECT_EQ(test::readFile(firefox), "[Desktop Entry]\nName=mine\n");
    EXPECT_TRUE(fs::is_symlink(desktop / "Linked.desktop"));
    EXPECT_FALSE(fs::exists(desktop / "report.odt.desktop"));
}

// Without a desktop folder xdg-user-dirs names the home folder: nothing is written there.
TEST_F(ShortcutsTest, NoShortcutsInTheHomeFolderItself) {
    dir.write("home/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/\"\n");
    const fs::path bashrc = dir.write("home/.bashrc", "# the user's shell\n");
    TTemporaryShortcuts shortcuts("/opt/jem/JemAgent");
    shortcuts.CreateTemporaryShortcuts(
        {"A1", "x\n[Desktop Entry]\nExec=sh -c 'touch /tmp/owned'", "", std::string(".bashrc\0.x", 10)});
    EXPECT_EQ(test::readFile(bashrc), "# the user's shell\n");
    for (const auto& entry : fs::directory_iterator(home))
        EXPECT_FALSE(entry.is_regular_file() && entry.path() != bashrc) << entry.path();
    // The menu entry is made, its fields on one line each.
    ASSERT_EQ(shortcuts.paths().size(), 1u);
    const std::string text = test::readFile(shortcuts.paths()[0]);
    EXPECT_EQ(fs::path(shortcuts.paths()[0]).filename(), "bashrc.desktop");
    EXPECT_NE(text.find("Comment=x\\n[Desktop Entry]\\nExec=sh -c 'touch /tmp/owned'\n"), std::string::npos)
        << text;
}

// Every field of an entry is escaped and holds no control character, whatever the catalogue
// sent.
TEST_F(ShortcutsTest, FieldsHoldNoControlCharacters) {
    TTemporaryShortcuts shortcuts("/opt/jem/JemAgent");
    std::string controls;
    for (int c = 0; c < 0x20; ++c)
        controls += static_cast<char>(c);
    controls += '\x7f';
    const std::string hostile = "a" + controls + "\\z";
    shortcuts.CreateTemporaryShortcuts({"A\\1 $x", hostile, "", "N" + controls + "z"});
    ASSERT_EQ(shortcuts.paths().size(), 2u);
    const std::string text = test::readFile(shortcuts.paths()[0]);
    for (char c : text)
        EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)) << int(c);
    EXPECT_NE(text.find("Comment=a\\t\\n\\r\\\\z\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Name=Nz\n"), std::string::npos) << text;
}

// The shortcuts of a run that was killed are deleted at the next start, those of a run that
// exited without closing its form at once; a file the user put in a recorded place stays.
TEST_F(ShortcutsTest, ShortcutsOfARunThatDidNotCloseGoAway) {
    const fs::path desktop = home / "Schreibtisch";
    auto runAndEnd = [&](bool killed) {
        const pid_t child = ::fork();
        if (child == 0) {
            auto* shortcuts = new TTemporaryShortcuts("/opt/jem/JemAgent");
            shortcuts->CreateTemporaryShortcuts({"A1", "", "", "One"});
            shortcuts->CreateTemporaryShortcuts({"A2", "", "", "Two"});
            if (killed)
                ::raise(SIGKILL);
            std::exit(1); // as Qt ends on a lost display connection: no destructor runs
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return status;
    };
    const int exited = runAndEnd(false);
    ASSERT_TRUE(WIFEXITED(exited) && WEXITSTATUS(exited) == 1);
    EXPECT_FALSE(fs::exists(desktop / "One.desktop"));
    EXPECT_FALSE(fs::exists(desktop / "Two.desktop"));

    const int killed = runAndEnd(true);
    ASSERT_TRUE(WIFSIGNALED(killed));
    ASSERT_TRUE(fs::exists(desktop / "One.desktop"));
    ASSERT_TRUE(fs::exists(desktop / "Two.desktop"));
    // Meanwhile the user made a file of his own under one of the names.
    fs::remove(desktop / "Two.desktop");
    dir.write("home/Schreibtisch/Two.desktop", "mine");
    // The next agent may have made its own (while logging in) before it looks.
    TTemporaryShortcuts next("/opt/jem/JemAgent");
    next.CreateTemporaryShortcuts({"A3", "", "", "Three"});
    EXPECT_EQ(next.DeleteLeftoverShortcuts(), 3); // One on the desktop, both menu entries
    EXPECT_FALSE(fs::exists(desktop / "One.desktop"));
    EXPECT_EQ(test::readFile(desktop / "Two.desktop"), "mine");
    EXPECT_TRUE(fs::exists(desktop / "Three.desktop"));
    const fs::path menu = home / ".local/share/applications/JemApplications";
    EXPECT_EQ(std::distance(fs::directory_iterator(menu), fs::directory_iterator()), 1);
    EXPECT_EQ(next.DeleteLeftoverShortcuts(), 0);
    EXPECT_TRUE(fs::exists(desktop / "Three.desktop"));
}

// A shortcut that cannot be recorded (a full or read-only data folder) would outlive a crash
// of the agent: it is not made, and one made before the record failed goes at the next look.
TEST_F(ShortcutsTest, AShortcutThatCannotBeRecordedIsNotLeftBehind) {
    const fs::path desktop = home / "Schreibtisch";
    const fs::path menu = home / ".local/share/applications";
    const fs::path record = dir / "data/TemporaryShortcuts.list";
    fs::create_directories(record); // where the record goes, nothing can be written
    TTemporaryShortcuts shortcuts("/opt/jem/JemAgent", desktop, menu, record);
    shortcuts.CreateTemporaryShortcuts({"A1", "", "", "One"});
    EXPECT_TRUE(shortcuts.paths().empty());
    EXPECT_FALSE(fs::exists(desktop / "One.desktop"));
    EXPECT_FALSE(fs::exists(menu / "JemApplications/One.desktop"));

    // Made while the record could be written, then the record is lost: the fresh record of
    // the first agent cannot list them, so they go.
    fs::remove(record);
    shortcuts.CreateTemporaryShortcuts({"A2", "", "", "Two"});
    ASSERT_EQ(shortcuts.paths().size(), 2u);
    fs::remove(record);
    fs::create_directories(record / "blocked"); // a folder that cannot be removed either
    EXPECT_EQ(shortcuts.DeleteLeftoverShortcuts(), 0);
    EXPECT_TRUE(shortcuts.paths().empty());
    EXPECT_FALSE(fs::exists(desktop / "Two.desktop"));
    EXPECT_FALSE(fs::exists(menu / "JemApplications/Two.desktop"));
}

} // namespace
} // namespace jem
