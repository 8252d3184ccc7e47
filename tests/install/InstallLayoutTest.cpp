// The build's install rules, run into a throwaway root (DESTDIR, prefix /usr): every file where
// the programs look for it, nothing of the peers, tests or benchmarks, and the installed
// libraries and programs finding each other from the installed folders alone.
#include "ClientEnvironment.h"
#include "Encoding.h"
#include "IniFile.h"
#include "LaunchFile.h"
#include "ProgramFolder.h"
#include "RdpTestSupport.h"
#include "TermsrvLaunch.h"
#include "TextLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <link.h>
#include <map>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace jem::test {
namespace {

using namespace std::chrono_literals;

constexpr bool kExpectClient = JEM_TEST_EXPECT_CLIENT;
constexpr bool kExpectAgent = JEM_TEST_EXPECT_AGENT;

// Plug-ins every build installs; the partner plug-ins come with the client.
const std::vector<std::string> kPlugins{"libQelCommClient.so", "libQelCSocket.so", "libHardWare.so"};
const std::vector<std::string> kClientPlugins{"libVarnix.so", "libDobrel.so"};

// Waits for a helper program to end and reads what it printed up to the end of its output.
int finish(ChildProcess& process, std::chrono::milliseconds timeout = 60s) {
    const int code = process.wait(timeout);
    process.waitForLine("\n", 5s); // no line holds a newline: reads to the end of the output
    return code;
}

// Installs the build into a fresh root once per test program.
class InstalledLayout : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Nothing may be found through the environment: only RUNPATHs and the folder rules.
        ::unsetenv("LD_LIBRARY_PATH");
        root_ = new TempDir;
        ChildProcess install({JEM_TEST_CMAKE, "--install", JEM_TEST_BUILD_DIR, "--prefix", "/usr"},
                             {{"DESTDIR", root_->path().string()}});
        installExit_ = finish(install, 120s);
        for (const auto& line : install.lines())
            installLog_ += line + "\n";
    }
    static void TearDownTestSuite() {
        delete root_;
        root_ = nullptr;
    }
    void SetUp() override { ASSERT_EQ(installExit_, 0) << installLog_; }

    static fs::path usr() { return root_->path() / "usr"; }
    static fs::path plugins() { return usr() / "lib/jem"; }

    static std::vector<std::string> programs() {
        std::vector<std::string> list;
        if (kExpectClient)
            list.push_back("JemClient");
        if (kExpectAgent)
            list.push_back("JemAgent");
        return list;
    }
    static std::vector<std::string> allPlugins() {
        std::vector<std::string> list = kPlugins;
        if (kExpectClient)
            list.insert(list.end(), kClientPlugins.begin(), kClientPlugins.end());
        return list;
    }

    static TempDir* root_;
    static int installExit_;
    static std::string installLog_;
};

TempDir* InstalledLayout::root_ = nullptr;
int InstalledLayout::installExit_ = -1;
std::string InstalledLayout::installLog_;

TEST_F(InstalledLayout, HoldsEachFileWhereTheProgramsLookAndNothingElse) {
    std::set<std::string> expected{"share/jem/Resource.ini",
                                   "share/jem/Language/English.ini",
                                   "share/jem/Language/Chinese.ini",
                                   "share/jem/Skin/English/banner.png",
                                   "share/jem/Skin/Chinese/banner.png",
                                   "share/mime/packages/jem.xml"};
    // The program icon in every size panels and menus ask for, at ratio 1 and 2.
    for (const int size : {16, 22, 24, 32, 44, 48, 64, 96, 128, 256})
        expected.insert("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/jem.png");
    for (const auto& plugin : allPlugins())
        expected.insert("lib/jem/" + plugin);
    for (const auto& program : programs())
        expected.insert("bin/" + program);
    if (kExpectClient) {
        expected.insert("share/applications/jemclient.desktop");
        expected.insert("lib/jem/JemClientSession"); // the session client, started by JemClient
    }
    if (kExpectAgent)
        expected.insert("share/applications/jemagent.desktop");

    std::set<std::string> installed;
    for (const auto& entry : fs::recursive_directory_iterator(root_->path()))
        if (!entry.is_directory())
            installed.insert(fs::relative(entry.path(), usr()).string());
    EXPECT_EQ(installed, expected);

    for (const auto& program : programs()) {
        struct stat st {};
        ASSERT_EQ(::stat((usr() / "bin" / program).c_str(), &st), 0);
        EXPECT_TRUE(st.st_mode & S_IXOTH) << program << " is not executable by everyone";
    }
    if (kExpectClient) {
        struct stat st {};
        ASSERT_EQ(::stat((plugins() / "JemClientSession").c_str(), &st), 0);
        EXPECT_TRUE(st.st_mode & S_IXOTH) << "JemClientSession is not executable by everyone";
    }
}

TEST_F(InstalledLayout, ProgramFolderRulesFindTheInstalledFiles) {
    const fs::path bin = usr() / "bin";
    // A running program's folder exists; without programs in this build it is made here,
    // as "bin/.." is resolved through it.
    fs::create_directories(bin);
    EXPECT_EQ(ProgramFolderFor(bin), (usr() / "share/jem/").lexically_normal().string());
    const std::vector<std::string> folders = PluginFoldersFor(bin);
    ASSERT_EQ(folders.size(), 2u);
    for (const auto& plugin : allPlugins())
        EXPECT_TRUE(fs::exists(fs::path(folders[1]) / plugin)) << folders[1] << plugin;
    EXPECT_FALSE(IniFile::load(ProgramFolderFor(bin) + "Resource.ini").sectionNames().empty());
    // The session client, among the plug-ins, finds the same resources.
    EXPECT_EQ(ProgramFolderFor(plugins()), (usr() / "share/jem/").lexically_normal().string());
}

// The desktop sees the launch-file type once its database is rebuilt from the package file.
TEST_F(InstalledLayout, MimePackageGivesLaunchFilesTheirType) {
    const fs::path mime = usr() / "share/mime";
    ChildProcess update({"/usr/bin/update-mime-database", mime.string()});
    ASSERT_EQ(finish(update), 0);
    const std::vector<std::string> globs = ReadLines(mime / "globs2");
    EXPECT_TRUE(std::any_of(globs.begin(), globs.end(), [](const std::string& l) {
        return l.ends_with(":application/x-jem:*.jem");
    })) << Joined(globs);
    EXPECT_TRUE(Contains(ReadLines(mime / "icons"), "application/x-jem:jem"));
}

TEST_F(InstalledLayout, DesktopEntriesStartTheInstalledPrograms) {
    if (!kExpectClient && !kExpectAgent)
        GTEST_SKIP() << "this build has neither program: no desktop entries to install";
    struct Entry {
        bool expected;
        const char* file;
        std::vector<std::string> lines;
    };
    const std::vector<Entry> entries{
        {kExpectClient,
         "jemclient.desktop",
         {"Exec=/usr/bin/JemClient %f", "MimeType=application/x-jem;", "Icon=jem",
          "Name[zh_CN]=JEM 远程应用客户端"}},
        {kExpectAgent, "jemagent.desktop", {"Exec=/usr/bin/JemAgent", "Icon=jem", "Name[zh_CN]=JEM 客户端代理"}}};
    for (const Entry& entry : entries) {
        if (!entry.expected)
            continue;
        const fs::path file = usr() / "share/applications" / entry.file;
        const std::vector<std::string> lines = ReadLines(file);
        for (const auto& line : entry.lines)
            EXPECT_TRUE(Contains(lines, line)) << entry.file << " lacks " << line << "\n" << Joined(lines);
        if (fs::exists("/usr/bin/desktop-file-validate")) {
            ChildProcess validate({"/usr/bin/desktop-file-validate", file.string()});
            EXPECT_EQ(finish(validate), 0) << Joined(validate.lines());
        }
    }
}

// dl_iterate_phdr: the path a loaded library was mapped from, by its file name.
std::string loadedPath(const std::string& name) {
    struct Search {
        std::string name;
        std::string path;
    } search{"/" + name, {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            const std::string path = info->dlpi_name ? info->dlpi_name : "";
            if (path.ends_with(s->name))
                s->path = path;
            return 0;
        },
        &search);
    return search.path;
}

TEST_F(InstalledLayout, ChannelAddinFindsItsServicesLibraryBesideItself) {
    ASSERT_TRUE(loadedPath("libQelCSocket.so").empty()) << "the test program must not bring its own copy";
    const fs::path addin = plugins() / "libQelCommClient.so";
    void* handle = ::dlopen(addin.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    EXPECT_NE(::dlsym(handle, "VirtualChannelEntry"), nullptr);
    EXPECT_EQ(fs::canonical(loadedPath("libQelCSocket.so")), fs::canonical(plugins() / "libQelCSocket.so"));

    void* hardware = ::dlopen((plugins() / "libHardWare.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(hardware, nullptr) << ::dlerror();
    EXPECT_NE(::dlsym(hardware, "GetDiskSerial"), nullptr);
    // Left loaded: the services library keeps threads and Qt objects for the process's life.
}

// ldd's "\tname => path (address)" lines as name -> path, the paths made canonical.
std::map<std::string, std::string> resolvedLibraries(const std::vector<std::string>& lines) {
    std::map<std::string, std::string> resolved;
    for (const auto& line : lines) {
        const auto arrow = line.find(" => ");
        const auto address = line.rfind(" (");
        if (arrow == std::string::npos || address == std::string::npos || address < arrow)
            continue;
        std::string name = line.substr(0, arrow);
        name.erase(0, name.find_first_not_of(" \t"));
        const fs::path path = line.substr(arrow + 4, address - arrow - 4);
        std::error_code ec;
        const fs::path canonical = fs::canonical(path, ec);
        resolved[name] = ec ? path.string() : canonical.string();
    }
    return resolved;
}

// ldd: each installed program and plug-in resolves every library, its own from lib/jem.
TEST_F(InstalledLayout, ProgramsAndPluginsResolveEveryLibraryFromTheInstalledFolders) {
    std::vector<fs::path> files;
    for (const auto& program : programs())
        files.push_back(usr() / "bin" / program);
    if (kExpectClient)
        files.push_back(plugins() / "JemClientSession");
    for (const auto& plugin : allPlugins())
        files.push_back(plugins() / plugin);
    const fs::path folder = fs::canonical(plugins());
    for (const fs::path& file : files) {
        ChildProcess ldd({"/usr/bin/ldd", file.string()});
        ASSERT_EQ(finish(ldd), 0) << file;
        for (const auto& line : ldd.lines())
            EXPECT_EQ(line.find("not found"), std::string::npos) << file << ": " << line;
        const auto resolved = resolvedLibraries(ldd.lines());
        for (const auto& plugin : allPlugins()) {
            if (resolved.contains(plugin)) {
                EXPECT_EQ(resolved.at(plugin), (folder / plugin).string()) << file;
            }
        }
        // The session client links the partner plug-ins, the add-in its services library.
        std::vector<std::string> linked;
        if (file.filename() == "JemClientSession")
            linked = kClientPlugins;
        if (file.filename() == "libQelCommClient.so")
            linked = {"libQelCSocket.so"};
        for (const auto& plugin : linked)
            EXPECT_TRUE(resolved.contains(plugin)) << file << " does not load " << plugin << "\n"
                                                   << Joined(ldd.lines());
    }
}

// The installed client, started on a launch file, reaches the terminal server's shell with its
// resources from share/jem and its channel add-in from lib/jem.
TEST_F(InstalledLayout, InstalledClientStartsTheShell) {
    if (!kExpectClient)
        GTEST_SKIP() << "this build has no JemClient target";
    testApp();
    TempDir home;
    MakeClientProfile(home.path());
    Termsrv server({"--scenario", "good"}, home / "cert");
    ASSERT_GT(server.port(), 0) << server.transcript();

    const ScramblerSettings scrambler =
        ReadScramblerSettings(IniFile::load(usr() / "share/jem/Resource.ini"));
    TLaunchDescriptor d = TermsrvLaunch(server.port(), scrambler);
    d.Farm.PassWord = HexEncodeText("5f4dcc3b5aa765d61d8327deb882cf99");
    d.Session.Login_domain = EncodeField("CORP", scrambler);
    d.Session.Width = 640;
    d.Session.Height = 480;
    IniFile ini;
    WriteLaunchFile(ini, d);
    const fs::path launch = home / "launch.jem";
    ASSERT_TRUE(ini.save(launch));

    const fs::path messages = home / "messages.log";
    ChildProcess client(
        {(usr() / "bin/JemClient").string(), launch.string()},
        ClientEnvironment(home.path(), {{"JEM_MESSAGE_LOG", messages.string()},
                                        {"JEM_ACCEPT_FINGERPRINT", server.fingerprint().toStdString()}}));
    EXPECT_FALSE(server.waitForEvent("start_command", "\"ok\":true").isEmpty()) << server.transcript();

    // JemClient became the installed session client, in the same process.
    std::error_code ec;
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(client.pid()) + "/exe", ec),
              fs::canonical(plugins() / "JemClientSession"));
    // Mapped from the installed folder, not from the build.
    const std::vector<std::string> maps = ReadLines("/proc/" + std::to_string(client.pid()) + "/maps");
    const std::string folder = fs::canonical(plugins()).string() + "/";
    for (const auto& plugin :
         std::vector<std::string>{"libQelCommClient.so", "libQelCSocket.so", "libVarnix.so"})
        EXPECT_TRUE(std::any_of(maps.begin(), maps.end(),
                                [&](const std::string& l) { return l.ends_with(" " + folder + plugin); }))
            << plugin << " not mapped from " << folder;
    EXPECT_TRUE(ReadLines(messages).empty()) << Joined(ReadLines(messages));

    EXPECT_EQ(client.wait(300ms), -1) << "the client ended by itself";
    ::kill(client.pid(), SIGTERM); // the desktop session ends
    EXPECT_EQ(client.wait(20s), 0);
}

} // namespace
} // namespace jem::test
