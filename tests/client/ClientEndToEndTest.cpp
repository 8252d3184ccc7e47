// The real JemClient against termsrv: one table of launches, each with what the user sees
// (message boxes, progress trace), what the server sees and how the client ends.
#include "ClientE2EFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <algorithm>
#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace jem::test {
namespace {

enum class LaunchKind {
    File,
    NoArgument,
    NoArgumentNoDisplay,
    MissingFile,
    Folder,
    CutBeforeServer, // the file ends where its [Server] section would begin
};
enum class Ending {
    ByItself,  // the client closes its main form
    StaysOpen, // still running: the desktop session's end (SIGTERM) then stops it
};

struct ServerSees {
    std::string event;
    std::string match;
};

struct Scenario {
    const char* name;
    std::vector<std::string> server; // termsrv's arguments
    std::map<std::string, std::string> serverEnvironment = {};
    std::function<void(TLaunchDescriptor&)> tweak = {};
    LaunchKind launch = LaunchKind::File;
    std::vector<std::string> trace = {};    // lines of the progress trace, in this order
    // Lines in an order of their own, which may interleave with `trace` (what the control does
    // while shell started waits).
    std::vector<std::string> alsoTrace = {};
    std::vector<const char*> messages = {}; // text keys of the boxes; a caption key may follow after "|"
    Ending ending = Ending::ByItself;
    std::vector<ServerSees> serverSees = {};
    bool serverConnects = true;
    bool notReconnected = false; // the server never sees a second connection
    bool deleteAfterRead = false;
    bool fileRemains = true;
};

void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.name;
}

class ClientEndToEnd : public ClientE2EFixture, public ::testing::WithParamInterface<Scenario> {};

TEST_P(ClientEndToEnd, Launch) {
    const Scenario& c = GetParam();
    Termsrv server(c.server, home / "cert", 0, c.serverEnvironment);

    TLaunchDescriptor launch = goodLaunch(server.port());
    launch.Session.Delete_After_Read = c.deleteAfterRead;
    if (c.tweak)
        c.tweak(launch);
    const std::filesystem::path file = home / "launch.jem";
    std::vector<std::string> arguments;
    switch (c.launch) {
    case LaunchKind::File: {
        IniFile ini;
        WriteLaunchFile(ini, launch);
        ASSERT_TRUE(ini.save(file));
        arguments = {file.string()};
        break;
    }
    case LaunchKind::CutBeforeServer: {
        IniFile ini;
        WriteLaunchFile(ini, launch);
        ASSERT_TRUE(ini.save(file));
        std::string text;
        {
            std::ifstream in(file);
            text.assign(std::istreambuf_iterator<char>(in), {});
        }
        std::ofstream(file, std::ios::trunc) << text.substr(0, text.find("[Server]"));
        arguments = {file.string()};
        break;
    }
    case LaunchKind::NoArgument:
    case LaunchKind::NoArgumentNoDisplay:
        break;
    case LaunchKind::MissingFile:
        arguments = {(home / "absent.jem").string()};
        break;
    case LaunchKind::Folder:
        arguments = {(home / "home").string()};
        break;
    }

    // Without a display (a console, a service): no platform Qt could open a window on.
    const std::map<std::string, std::string> noDisplay{
        {"QT_QPA_PLATFORM", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
    auto client = startClient(
        arguments, server, {},
        c.launch == LaunchKind::NoArgumentNoDisplay ? noDisplay : std::map<std::string, std::string>{});
    ASSERT_TRUE(waitForTrace(server, c.trace)) << "trace:\n"
                                               << Joined(ReadLines(progressLog)) << server.transcript();
    ASSERT_TRUE(waitForTrace(server, c.alsoTrace)) << "trace:\n"
                                                   << Joined(ReadLines(progressLog)) << server.transcript();
    for (const ServerSees& sees : c.serverSees)
        EXPECT_FALSE(server.waitForEvent(sees.event, sees.match).isEmpty())
            << sees.event << " " << sees.match << "\n"
            << server.transcript();

    if (c.ending == Ending::StaysOpen) {
        EXPECT_EQ(client->wait(300ms), -1) << "the client ended by itself";
        ::kill(client->pid(), SIGTERM); // the desktop session ends
    }
    EXPECT_EQ(client->wait(20s), 0);
    const std::vector<std::string> trace = ReadLines(progressLog);
    if (c.ending == Ending::StaysOpen) {
        EXPECT_EQ(trace.back(), "end of desktop session") << Joined(trace);
        EXPECT_FALSE(InOrder(trace, {"main-form closed"})) << Joined(trace);
    } else if (!trace.empty()) {
        EXPECT_EQ(trace.back(), "main-form closed") << Joined(trace);
    }

    EXPECT_EQ(ReadLines(messageLog), messageLines(c.messages, server.port()));
    if (!c.serverConnects) {
        EXPECT_TRUE(server.waitForEvent("connected", "", 300ms).isEmpty()) << server.transcript();
    }
    if (c.notReconnected) {
        EXPECT_TRUE(server.waitForEvent("connected", "\"connection\":2", 300ms).isEmpty())
            << server.transcript();
    }
    if (c.launch == LaunchKind::File || c.launch == LaunchKind::CutBeforeServer) {
        EXPECT_EQ(std::filesystem::exists(file), c.fileRemains);
    }
    // The file types are registered first, also when there is nothing to launch.
    const bool noArgument = c.launch == LaunchKind::NoArgument || c.launch == LaunchKind::NoArgumentNoDisplay;
    if (noArgument) {
        EXPECT_TRUE(std::filesystem::exists(home / "data/mime/packages/jem.xml"));
        EXPECT_TRUE(std::filesystem::exists(home / "data/applications/jemclient.desktop"));
    }
    // Only a launch file that was read is recorded as the last launch.
    EXPECT_EQ(std::filesystem::exists(home / "config/QELClient/DefaultFarm.ini"),
              c.launch == LaunchKind::File || c.launch == LaunchKind::CutBeforeServer);
}

// A launch that goes well in window mode, up to the session shown.
const std::vector<std::string> kShownInWindow = concat(kGoodProgress, {"region visible 640x480"});
// A login password of 30 characters: its field encoding (80 characters) is longer than the
// launch record's field of 50.
const std::string kLongPassword = "Correct-Horse-Battery-Staple-9";
void useLongPassword(TLaunchDescriptor& d) {
    const ScramblerSettings scrambler = ReadScramblerSettings(IniFile::load(binDir() + "/Resource.ini"));
    ASSERT_TRUE(AssignLoginPassWord(d.Session, EncodeField(kLongPassword, scrambler)));
}
// The control's attempts to get a lost connection back, all of them failing.
const std::vector<std::string> kReconnectionFails{"reconnecting 1/4", "reconnecting 2/4", "reconnecting 3/4",
                                                  "reconnecting 4/4", "main-form closed"};
// A seamless launch that goes well, up to its bar.
const std::vector<std::string> kBarShown = concat(kGoodProgress, {"session-bar created"});
// Up to the shell's start: the connection drops then, and the control may try again while
// shell started still waits.
const std::vector<std::string> kUpToShellStarted(kGoodProgress.begin(),
                                                 std::find(kGoodProgress.begin(), kGoodProgress.end(),
                                                           "status JEMStartingShellOK"));
// The session shown, then as it was again after a reconnection.
const std::vector<std::string> kReconnected =
    concat(kShownInWindow, {"session-bar created", "status JEMConnected", "status JEMStartingShellOK",
                            "progress 100", "region visible 640x480"});

INSTANTIATE_TEST_SUITE_P(
    Scenarios, ClientEndToEnd,
    ::testing::Values(Scenario{.name = "GoodLaunchInWindowMode",
                               .server = {"--scenario", "good"},
                               .trace = kShownInWindow,
                               .ending = Ending::StaysOpen,
                               .serverSees = {{"logon", "\"width\":640"},
                                              {"logon", "\"password_given\":true"},
                                              {"start_command", "\"ok\":true"},
                                              {"start_command", "\"N\":\"APP_NOTEPAD\""},
                                              {"start_command", "\"U\":\"alice\""}},
                               .deleteAfterRead = true}, // the desktop session's end keeps the file
                      Scenario{.name = "LongPasswordReachesLogonAndShellWhole",
                               .server = {"--scenario", "good"},
                               .serverEnvironment = {{"TERMSRV_EXPECT_PASSWORD", kLongPassword},
                                                     {"TERMSRV_EXPECT_Y", kLongPassword}},
                               .tweak = useLongPassword,
                               .trace = kShownInWindow,
                               .ending = Ending::StaysOpen,
                               .serverSees = {{"logon", "\"password_length\":30,"},
                                              {"logon", "\"password_ok\":true"},
                                              {"start_command", "\"Y\":true"}}},
                      Scenario{.name = "SeamlessAnswersTrayAndWorkArea",
                               .server = {"--scenario", "good"},
                               .tweak = [](TLaunchDescriptor& d) { d.Session.Screen_FULL = 3; },
                               .trace = concat(kGoodProgress, {"region empty", "progress-window hidden",
                                                               "session-bar created"}),
                               .ending = Ending::StaysOpen,
                               .serverSees = {{"shell_command", "\"type\":2,"},
                                              {"shell_command", "\"type\":1024"}}},
                      Scenario{.name = "ShellCheck2",
                               .server = {"--scenario", "check2"},
                               .trace = {"progress 40", "main-form closed"},
                               .messages = {"JEMSecurityOut"}},
                      Scenario{.name = "ShellCheck3",
                               .server = {"--scenario", "check3"},
                               .trace = {"progress 40", "main-form closed"},
                               .messages = {"JEMBadProtocol"}},
                      Scenario{.name = "ShellCheck4",
                               .server = {"--scenario", "check4"},
                               .trace = {"progress 40", "main-form closed"},
                               .messages = {"JEMFileTTLTimeOut"},
                               .deleteAfterRead = true,
                               .fileRemains = false},
                      Scenario{.name = "LogOffThenDisconnect",
                               .server = {"--scenario", "logoff"},
                               .trace = concat(kShownInWindow, {"region empty", "main-form closed"}),
                               .deleteAfterRead = true,
                               .fileRemains = false},
                      Scenario{.name = "ServerToolDisconnects",
                               .server = {"--scenario", "errinfo:1"},
                               .trace = {"status JEMReadyAuth", "main-form closed"},
                               .messages = {"L_DisconnectRemoteByServerTool_ErrorMessage|sInfoCaption"}},
                      Scenario{.name = "OtherConnectionTakesOver",
                               .server = {"--scenario", "errinfo:5"},
                               .trace = {"status JEMReadyAuth", "main-form closed"},
                               .messages = {"L_DisconnectByOtherConnection_ErrorMessage|sInfoCaption"}},
                      Scenario{.name = "ServerDeniesConnection",
                               .server = {"--scenario", "errinfo:7"},
                               .trace = {"status JEMReadyAuth", "main-form closed"},
                               .messages = {"L_ServerDeniedConnection_ErrorMessage|sInfoCaption"}},
                      Scenario{.name = "DroppedConnectionReconnects",
                               .server = {"--scenario", "reconnect"},
                               .trace = kReconnected,
                               .alsoTrace = concat(kUpToShellStarted, {"reconnecting 1/4", "status JEMConnected"}),
                               .ending = Ending::StaysOpen,
                               .serverSees = {{"session_end", "drop"}, {"activated", "\"connection\":2"}}},
                      // Lost during the first logon: not tried again, said once, ended.
                      Scenario{.name = "DroppedDuringTheFirstLogon",
                               .server = {"--shell", "event 0x1000 0; sleep 300; drop"},
                               .trace = {"status JEMReadyAuth", "main-form closed"},
                               .messages = {"L_ErrMsg_Text|sInfoCaption"},
                               .notReconnected = true},
                      // Lost for good after the logon: a few attempts, then said once and ended.
                      Scenario{.name = "ReconnectionGivesUp",
                               .server = {"--scenario", "drop", "--later-connections", "refuse"},
                               .trace = concat(kShownInWindow, {"session-bar created", "main-form closed"}),
                               .alsoTrace = concat(kUpToShellStarted, kReconnectionFails),
                               .messages = {"L_ErrMsg_Text|sInfoCaption"}},
                      // Seamless: the bar was all there was on the screen; the client still ends.
                      Scenario{.name = "ReconnectionGivesUpSeamless",
                               .server = {"--scenario", "drop", "--later-connections", "refuse"},
                               .tweak = [](TLaunchDescriptor& d) { d.Session.Screen_FULL = 3; },
                               .trace = concat(kBarShown, {"main-form closed"}),
                               .alsoTrace = concat(kUpToShellStarted, kReconnectionFails),
                               .messages = {"L_ErrMsg_Text|sInfoCaption"}},
                      Scenario{.name = "ServerCloses",
                               .server = {"--scenario", "close"},
                               .trace = concat(kShownInWindow, {"main-form closed"})},
                      Scenario{.name = "IntegrityMismatch",
                               .server = {"--scenario", "good"},
                               .tweak = [](TLaunchDescriptor& d) { d.Farm.CRC = MD5Text("another token"); },
                               .trace = {"status JEMReading", "main-form closed"},
                               .messages = {"JEM_IniFileError"},
                               .serverConnects = false,
                               .deleteAfterRead = true,
                               .fileRemains = false},
                      // Cut off before its [Server] section, the file still passes the integrity
                      // check: it is said to be damaged, not a server that cannot be found.
                      Scenario{.name = "LaunchFileCutBeforeItsServer",
                               .server = {"--scenario", "good"},
                               .launch = LaunchKind::CutBeforeServer,
                               .trace = {"status JEMReading", "main-form closed"},
                               .messages = {"ErrDamagedJEM"},
                               .serverConnects = false},
                      Scenario{.name = "UsbKeyMissing",
                               .server = {"--scenario", "good"},
                               .tweak = [](TLaunchDescriptor& d) { d.Farm.Auth_Type = 2; },
                               .trace = {"main-form closed"},
                               .messages = {"NoIkeyError"},
                               .serverConnects = false},
                      Scenario{.name = "NoArgument",
                               .server = {"--scenario", "good"},
                               .launch = LaunchKind::NoArgument,
                               .serverConnects = false},
                      Scenario{.name = "NoArgumentNoDisplay",
                               .server = {"--scenario", "good"},
                               .launch = LaunchKind::NoArgumentNoDisplay,
                               .serverConnects = false},
                      Scenario{.name = "MissingFile",
                               .server = {"--scenario", "good"},
                               .launch = LaunchKind::MissingFile,
                               .trace = {"main-form closed"},
                               .messages = {"ErrReadJEM"},
                               .serverConnects = false},
                      Scenario{.name = "UnreadableFile",
                               .server = {"--scenario", "good"},
                               .launch = LaunchKind::Folder,
                               .trace = {"main-form closed"},
                               .messages = {"ErrReadJEM"},
                               .serverConnects = false}),
    [](const auto& info) { return std::string(info.param.name); });

// A port where nothing listens: the message says which server does not answer.
TEST_F(ClientE2EFixture, AClosedPortNamesTheServer) {
    Termsrv server({"--scenario", "good"}, home / "cert");
    const int closed = [] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        ::close(fd); // free again, and nobody listens on it
        return static_cast<int>(ntohs(address.sin_port));
    }();
    TLaunchDescriptor launch = goodLaunch(server.port());
    launch.Session.Server_Address = "127.0.0.1:" + std::to_string(closed);
    auto client = startClient({writeLaunch(launch, "closed.jem").string()}, server);
    EXPECT_EQ(client->wait(30s), 0) << Joined(ReadLines(progressLog));
    EXPECT_EQ(ReadLines(messageLog),
              (std::vector<std::string>{"Information / The server is not responding.",
                                        "Server: TS1 (127.0.0.1:" + std::to_string(closed) + ") / warning"}));
}

struct CertificateCase {
    const char* name;
    const char* locale;
    int languageId;
};

void PrintTo(const CertificateCase& c, std::ostream* os) {
    *os << c.name;
}

class ChangedCertificate : public ClientE2EFixture, public ::testing::WithParamInterface<CertificateCase> {};

// The known-hosts store holds another certificate for the server: the box, in the program's
// language, does not connect when nobody chooses otherwise, and the client then says that the
// certificate was not accepted, not that a security error ended the connection.
TEST_P(ChangedCertificate, IsNotTrustedByDefault) {
    const CertificateCase& c = GetParam();
    Termsrv server({"--scenario", "good"}, home / "cert");
    // FreeRDP's certificate store: one PEM file per host and port, here another server's.
    const auto store = home / "config/freerdp/server";
    std::filesystem::create_directories(store);
    const std::string made = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=old -keyout '" +
                             (home / "old-key.pem").string() + "' -out '" +
                             (store / ("127.0.0.1_" + std::to_string(server.port()) + ".pem")).string() +
                             "' 2>/dev/null";
    ASSERT_EQ(std::system(made.c_str()), 0);
    auto client = startClient({writeLaunch(goodLaunch(server.port()), "changed.jem").string()}, server, {},
                              {{"JEM_ACCEPT_FINGERPRINT", ""}, {"LC_ALL", c.locale}});
    EXPECT_EQ(client->wait(30s), 0) << Joined(ReadLines(progressLog));
    const auto shown = TLanguageStyle::Create(binDir() + "/Resource.ini", c.languageId, binDir() + "/");
    auto text = [&shown](const char* key, const std::string& value = {}) {
        std::string t = shown->GetText(key);
        if (const auto at = t.find("%s"); at != std::string::npos)
            t.replace(at, 2, value);
        return t;
    };
    const std::string address = "127.0.0.1:" + std::to_string(server.port());
    const std::vector<std::string> boxes = ReadLines(messageLog);
    ASSERT_GE(boxes.size(), 3u) << Joined(boxes);
    EXPECT_EQ(boxes.front(), text("CertCaption") + " / " + text("CertChanged", address));
    EXPECT_EQ(std::vector<std::string>(boxes.end() - 2, boxes.end()),
              (std::vector<std::string>{text("sInfoCaption") + " / " + text("CertRefused"),
                                        text("MsgServerLine", "TS1 (" + address + ")") + " / warning"}));
    EXPECT_TRUE(server.waitForEvent("logon", "", 300ms).isEmpty()) << server.transcript();
}

INSTANTIATE_TEST_SUITE_P(Languages, ChangedCertificate,
                         ::testing::Values(CertificateCase{"English", "C", 1033},
                                           CertificateCase{"Chinese", "zh_CN.UTF-8", 2052}),
                         [](const auto& info) { return std::string(info.param.name); });

// A launch from the menu, with no logging asked for, writes nothing on standard output or
// error (the offscreen platform's own notes aside, which a desktop does not print): not for a
// session, nor for one that the server ends, nor for a seamless one whose server has no
// seamless partner (shown as in full screen, an ordinary road).
TEST_F(ClientE2EFixture, ALaunchPrintsNothing) {
    struct Quiet {
        const char* scenario;
        int screenFull;
        const char* reached; // the trace line after which the client is ended
    };
    for (const Quiet& q :
         {Quiet{"good", 0, "status JEMReadyAuth"}, Quiet{"errinfo:1", 0, "status JEMReadyAuth"},
          Quiet{"good", 3, "seamless partner missing"}}) {
        Termsrv server({"--scenario", q.scenario}, home / "cert");
        TLaunchDescriptor launch = goodLaunch(server.port());
        launch.Session.Screen_FULL = q.screenFull;
        const std::filesystem::path file = writeLaunch(launch, "quiet.jem");
        ChildProcess client({binDir() + "/JemClient", file.string()},
                            ClientEnvironment(home.path(), {{"WLOG_LEVEL", ""},
                                                            {"QT_LOGGING_RULES", ""},
                                                            {"JEM_MESSAGE_LOG", messageLog.string()},
                                                            {"JEM_PROGRESS_LOG", progressLog.string()},
                                                            {"JEM_ACCEPT_FINGERPRINT",
                                                             server.fingerprint().toStdString()}}),
                            true);
        ASSERT_TRUE(waitForTrace(server, {q.reached}))
            << q.scenario << "\n"
            << Joined(ReadLines(progressLog)) << server.transcript();
        if (client.wait(5s) < 0)
            ::kill(client.pid(), SIGTERM);
        EXPECT_GE(client.wait(20s), 0);
        std::vector<std::string> printed;
        for (const std::string& line : client.lines())
            if (line.find("This plugin does not support") == std::string::npos)
                printed.push_back(line);
        EXPECT_TRUE(printed.empty()) << q.scenario << " " << q.screenFull << "\n" << Joined(printed);
        std::filesystem::remove(progressLog);
    }
}

} // namespace
} // namespace jem::test
