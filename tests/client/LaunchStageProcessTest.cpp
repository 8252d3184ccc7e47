// The real JemClient program's launch stage: a server of the account in this test process
// takes shared launches; every other launch becomes the session client in the same process
// with the same arguments.
#include "ClientE2EFixture.h"
#include "ClientEnvironment.h"
#include "ClientPrograms.h"
#include "IPC.h"
#include "LaunchIntegrity.h"
#include "ScopedEnv.h"
#include "ShareAppRecord.h"

#include <QCoreApplication>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace jem::test {
namespace {

namespace fs = std::filesystem;

std::string exeOf(pid_t pid) {
    std::error_code ec;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string();
}

std::vector<std::string> cmdlineOf(pid_t pid) {
    std::vector<std::string> args;
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
    for (std::string arg; std::getline(in, arg, '\0');)
        args.push_back(arg);
    return args;
}

// A TCP port that accepts connections and never answers: a session client started on it
// waits for the server instead of ending at once.
class SilentServer {
public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(fd_, 4) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

class LaunchStage : public ClientE2EFixture {
protected:
    LaunchStage() { env.set("XDG_RUNTIME_DIR", (home / "run").string()); }

    TLaunchDescriptor launch(int mode) const {
        TLaunchDescriptor d = goodLaunch(silent.port());
        d.Session.Screen_FULL = mode;
        d.Session.ShareSession = true;
        d.Session.App_id = "APP_WRITER";
        return d;
    }
    // A running client of the account of the launch file, in this process.
    void serve(const fs::path& file) {
        TLaunchDescriptor d{};
        ASSERT_EQ(ReadLaunchFile(IniFile::load(file), d), 0);
        server.setSessionName(QString::fromStdString(MakeShareKey(d)));
        QObject::connect(&server, &TMSGIPCServer::OnConnect, [this](quint64) { ++connects; });
        QObject::connect(&server, &TMSGIPCServer::OnClientData,
                         [this](const QByteArray& r, quint64) { received.push_back(r); });
        server.Open();
    }
    std::unique_ptr<ChildProcess> start(const fs::path& file) {
        const std::vector<std::string> argv{binDir() + "/JemClient", file.string()};
        return std::make_unique<ChildProcess>(
            argv, ClientEnvironment(home.path(), {{"JEM_MESSAGE_LOG", messageLog.string()},
                                                  {"JEM_PROGRESS_LOG", progressLog.string()}}));
    }
    // Serves this process's events (the server answering) until the child has ended.
    int waitServing(ChildProcess& child) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            const int code = child.wait(5ms);
            if (code != -1)
                return code;
        }
        return -1;
    }
    // Serves events until the child runs the session client; the program it then runs and
    // its arguments.
    std::pair<std::string, std::vector<std::string>> waitForSessionClient(ChildProcess& child) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            const std::string exe = exeOf(child.pid());
            // The arguments read empty while the new program is still being set up.
            const std::vector<std::string> args = cmdlineOf(child.pid());
            if (exe.ends_with(std::string("/") + kSessionClientName) && !args.empty())
                return {exe, args};
            if (exe.empty())
                break; // ended
        }
        return {exeOf(child.pid()), cmdlineOf(child.pid())};
    }

    SilentServer silent;
    ScopedEnv env;
    TMSGIPCServer server;
    int connects = 0;
    std::vector<QByteArray> received;
};

// The shared launch ends at once, successfully, after the steps a launch owes: the last
// launch recorded, the launch-file type registered (naming JemClient), the file deleted.
TEST_F(LaunchStage, HandsASharedLaunchToTheRunningClient) {
    TLaunchDescriptor d = launch(3);
    d.Session.Delete_After_Read = true;
    const fs::path file = writeLaunch(d, "shared.jem");
    serve(file);
    auto client = start(file);
    EXPECT_EQ(waitServing(*client), 0);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(ReadShareAppRecord(received[0].constData(), static_cast<std::size_t>(received[0].size())),
              "APP_WRITER");
    EXPECT_EQ(received[0].size(), 260);
    EXPECT_EQ(ReadLines(progressLog), std::vector<std::string>{"launch handed over"});
    EXPECT_TRUE(ReadLines(messageLog).empty());
    EXPECT_FALSE(fs::exists(file));
    const IniFile settings = IniFile::load(home / "config/QELClient/DefaultFarm.ini");
    EXPECT_EQ(settings.readString("Application", "App_id"), "APP_WRITER");
    const std::vector<std::string> entry = ReadLines(home / "data/applications/jemclient.desktop");
    EXPECT_TRUE(InOrder(entry, {"Exec=\"" + fs::canonical(binDir() + "/JemClient").string() + "\" %f"}))
        << Joined(entry);
}

struct HandOverFails {
    const char* name;
    int mode;
    bool serving;
};

class LaunchStageToSessionClient : public LaunchStage, public ::testing::WithParamInterface<HandOverFails> {};

// No running client takes the launch (none serves, or the mode offers no sharing): the same
// process goes on as the session client with the same arguments, and a window mode does not
// even ask the server that serves the account.
TEST_P(LaunchStageToSessionClient, ExecsTheSessionClientWithTheSameArguments) {
    const HandOverFails& c = GetParam();
    const TLaunchDescriptor d = launch(c.mode);
    const fs::path file = writeLaunch(d, "launch.jem");
    if (c.serving)
        serve(file);
    auto client = start(file);
    const auto [exe, args] = waitForSessionClient(*client);
    EXPECT_TRUE(exe.ends_with(std::string("/") + kSessionClientName)) << exe;
    EXPECT_EQ(args, (std::vector<std::string>{binDir() + "/JemClient", file.string()}));
    EXPECT_EQ(connects, 0);
    EXPECT_TRUE(received.empty());
    ::kill(client->pid(), SIGTERM);
    EXPECT_NE(waitServing(*client), -1);
}

INSTANTIATE_TEST_SUITE_P(Launches, LaunchStageToSessionClient,
                         ::testing::Values(HandOverFails{"NoClientServesTheAccount", 3, false},
                                           HandOverFails{"WindowModeAsksNoServer", 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace jem::test
