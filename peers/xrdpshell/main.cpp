// xrdpshell: the remote shell of an xrdp session for the suite's tests. xrdp starts it as
// the client's start command ("JemShell.exe /N:... "); it records the command, starts the
// session's X program, plays the shell's records on "CSML" by script and the server
// applications on "QELSDKV" (a probe unless told otherwise), through xrdp's channel API.
// The session ends when the client logs off or the script ends it.
//
// Environment (set by the xrdp fixture through sesman.ini):
//   JEM_XRDP_LOG_DIR             where xrdpshell.log is written (JSON lines)
//   JEM_XRDPSHELL_PROGRAM        the session's X program (default xterm), run with -title <app id>
//   JEM_XRDPSHELL_SCRIPT_FILE    the shell's script (termsrv's steps; default: a launch that goes well)
//   JEM_XRDPSHELL_SERVICES_FILE  the services' script (default: probe)
//   JEM_XRDPSHELL_SEAMLESS       the session's seamless partner (jem-seamless-x11), started once
//                                "CSML" is open; the partner's messages are passed on to it

#include "EventLog.h"
#include "Scenario.h"
#include "ServicesDriver.h"
#include "SessionPrograms.h"
#include "SdkPacket.h"
#include "ShellPlayer.h"
#include "ShellRecords.h"
#include "StartCommand.h"
#include "StartWords.h"
#include "XrdpChannel.h"

#include <QJsonObject>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace jem;
using namespace std::chrono_literals;

std::string env(const char* name, const std::string& fallback = {}) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

// The text of the file a variable names, or `fallback` when there is none.
std::string scriptText(const char* variable, const std::string& fallback) {
    std::ifstream in(env(variable));
    if (!in)
        return fallback;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Records the start command; of its secrets (passwords, session token) only the lengths.
void recordStartCommand(termsrv::EventLog& log, const std::string& command, size_t words) {
    const termsrv::StartCommand parsed = termsrv::ParseStartCommand(command);
    QJsonObject fields, secretLengths;
    for (const auto& [key, value] : parsed.fields) {
        const QString name = QString::fromStdString(key);
        if (key == "P" || key == "T" || key == "Y")
            secretLengths.insert(name, static_cast<qint64>(value.size()));
        else
            fields.insert(name, QString::fromStdString(value));
    }
    log.record("start_command", {{"ok", parsed.ok},
                                 {"problem", QString::fromStdString(parsed.problem)},
                                 {"words", static_cast<qint64>(words)},
                                 {"length", static_cast<qint64>(command.size())},
                                 {"fields", fields},
                                 {"secret_lengths", secretLengths}});
}

// The command line carries passwords: blank it so other users' process lists do not show them.
void blankArguments(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i)
        std::memset(argv[i], ' ', std::strlen(argv[i]));
}

// xrdp starts the session while the client is still connecting, and what is sent before the
// client's channels are open is lost. The client's services answer a probe as soon as they
// run: probe until one is answered, then the client is there.
bool waitForClient(xrdpshell::XrdpChannel& services, termsrv::EventLog& log, std::chrono::milliseconds timeout,
                   const std::atomic<bool>& stop) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    termsrv::SdkPacket probe;
    probe.command = CMD_PROBE;
    const std::string text = termsrv::EncodePacketMessage(probe);
    int sent = 0;
    while (!stop && std::chrono::steady_clock::now() < deadline) {
        services.send(text);
        ++sent;
        const auto answerBy = std::chrono::steady_clock::now() + 1s;
        while (!stop && std::chrono::steady_clock::now() < answerBy) {
            const auto message = services.receive(250ms);
            if (!message)
                continue;
            const auto reply = termsrv::DecodePacketMessage(*message);
            if (reply && reply->packet.command == CMD_PROBE_REPLY) {
                log.record("client_ready", {{"probes", sent}});
                return true;
            }
        }
    }
    log.record("client_not_answering", {{"probes", sent}});
    return false;
}

// The seamless partner beside the shell. xrdp's channel server hands what the client sends on
// "CSML" to the first program that opened it, this one: the partner's messages ("P+4D") are
// written to the partner's standard input. It opens "CSML" itself to send.
class SeamlessRelay {
public:
    bool start(const std::string& program) {
        int pipeFds[2];
        if (program.empty() || ::pipe(pipeFds) != 0)
            return false;
        pid_ = ::fork();
        if (pid_ == 0) {
            // What this program blocks and ignores is its own: the partner ends on SIGTERM.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            std::signal(SIGPIPE, SIG_DFL);
            ::dup2(pipeFds[0], STDIN_FILENO);
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            ::execl(program.c_str(), program.c_str(), "--relay-stdin", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipeFds[0]);
        fd_ = pipeFds[1];
        return pid_ > 0;
    }
    void pass(const std::string& message) {
        std::lock_guard lock(mutex_);
        for (size_t done = 0; fd_ >= 0 && done < message.size();) {
            const ssize_t n = ::write(fd_, message.data() + done, message.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
    }
    ~SeamlessRelay() {
        if (fd_ >= 0)
            ::close(fd_);
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

private:
    std::mutex mutex_;
    pid_t pid_ = -1;
    int fd_ = -1;
};

} // namespace

int main(int argc, char* argv[]) {
    std::vector<std::string> words(argv + 1, argv + argc);
    blankArguments(argc, argv);

    // Signals are taken by one thread of their own, which ends the session.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGUSR1})
        sigaddset(&endSignals, s);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    const std::string logDir = env("JEM_XRDP_LOG_DIR");
    termsrv::EventLog log(logDir.empty() ? QString() : QString::fromStdString(logDir + "/xrdpshell.log"));
    log.record("session_started", {{"pid", static_cast<qint64>(::getpid())},
                                   {"display", QString::fromStdString(env("DISPLAY"))},
                                   {"user", QString::fromStdString(env("USER"))}});
    // The session's reconnection script finds this program by its display.
    if (!logDir.empty()) {
        std::string display = env("DISPLAY").substr(1);
        display = display.substr(0, display.find('.'));
        std::ofstream(logDir + "/xrdpshell-" + display + ".pid") << ::getpid() << "\n";
    }
    const std::string command = xrdpshell::RebuildStartCommand("JemShell.exe", words);
    recordStartCommand(log, command, words.size());
    const termsrv::StartCommand parsed = termsrv::ParseStartCommand(command);
    const std::string appId = parsed.fields.count("N") ? parsed.fields.at("N") : std::string("no application");

    std::atomic<bool> stop{false};
    // The services' player records what arrives until the session ends or the client comes back.
    std::atomic<bool> servicesStop{false};
    xrdpshell::SessionPrograms programs(env("JEM_XRDPSHELL_PROGRAM", "xterm"), log);
    programs.start(appId);

    xrdpshell::XrdpChannel csml("CSML", stop);
    xrdpshell::XrdpChannel sdk("QELSDKV", stop);
    std::thread shellThread, servicesThread;
    std::thread signalThread([&] {
        const timespec slice{0, 200 * 1000 * 1000};
        while (!stop) {
            if (const int s = sigtimedwait(&endSignals, nullptr, &slice); s == SIGUSR1) {
                log.record("client_returned");
                csml.notifyReconnected();
            } else if (s > 0) {
                log.record("signal", {{"signal", s}});
                programs.endNow();
            }
        }
    });

    const termsrv::Script shell =
        termsrv::ParseScript(scriptText("JEM_XRDPSHELL_SCRIPT_FILE", termsrv::NamedShellScenario("good")));
    const termsrv::Script services = termsrv::ParseScript(scriptText("JEM_XRDPSHELL_SERVICES_FILE", "probe"));

    const bool haveServices = sdk.open(15s);
    log.record(haveServices ? "channel_open" : "channel_missing", {{"channel", "QELSDKV"}});
    if (haveServices)
        waitForClient(sdk, log, 30s, stop);
    // Started before the shell, whose reconnection handling waits for it to finish.
    if (haveServices && !services.first.empty()) {
        servicesThread = std::thread([&] {
            termsrv::ServicesDriver driver(sdk, log);
            driver.run(services.first, servicesStop);
        });
    }

    SeamlessRelay seamless;
    if (csml.open(15s)) {
        log.record("channel_open", {{"channel", "CSML"}});
        if (const std::string partner = env("JEM_XRDPSHELL_SEAMLESS"); !partner.empty())
            log.record("seamless_started", {{"ok", seamless.start(partner)}});
        // A client that comes back to the session is told so, as a reconnected shell does.
        csml.setOnReopened([&] {
            log.record("shell_reconnected");
            // The services' script has long run; its channel serves to see the client is there.
            servicesStop = true;
            if (servicesThread.joinable())
                servicesThread.join();
            if (sdk.reopen(5s))
                waitForClient(sdk, log, 30s, stop);
            const auto steps =
                shell.reconnect.empty() ? termsrv::ParseScript("event 0x8000 0").first : shell.reconnect;
            for (const termsrv::Step& step : steps) {
                if (step.verb != "event" || step.args.empty())
                    continue;
                const auto code = static_cast<uint16_t>(termsrv::ParseNumber(step.args[0]));
                const auto parameter =
                    static_cast<int32_t>(step.args.size() > 1 ? termsrv::ParseNumber(step.args[1]) : 0);
                csml.send(termsrv::EncodeShellEvent(code, parameter));
                log.record("shell_event_sent", {{"code", code}, {"parameter", parameter}});
            }
        });
        shellThread = std::thread([&] {
            termsrv::ShellPlayer player(csml, log, programs);
            player.setPartner([&seamless](const std::string& message) { seamless.pass(message); });
            player.run(shell.first, stop);
        });
    } else {
        log.record("channel_missing", {{"channel", "CSML"}});
    }

    programs.waitForEnd();
    stop = true;
    servicesStop = true;
    for (std::thread* t : {&shellThread, &servicesThread, &signalThread})
        if (t->joinable())
            t->join();
    programs.stopAll();
    log.record("session_ended");
    return 0;
}
