// termsrv: a terminal server on loopback for the suite's tests and demos. It reads the
// client's logon and start command, plays the remote shell on "CSML" and the server
// applications on "QELSDKV" by script, draws a desktop, and records everything it saw as
// JSON lines (standard output, and --log FILE).

#include "EventLog.h"
#include "Listener.h"
#include "Scenario.h"
#include "ServerCertificate.h"
#include "ServerClipboard.h"

#include <QGuiApplication>
#include <QJsonObject>

#include <freerdp/channels/channels.h>
#include <freerdp/channels/wtsvc.h>
#include <winpr/ssl.h>
#include <winpr/wlog.h>
#include <winpr/wtsapi.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Shared between the signal handler and the listener, hence atomic.
std::atomic<bool> gStop{false};

// Does nothing but set the flag, since little else is allowed inside a signal handler; the
// shutdown itself happens in normal code.
void onSignal(int) {
    gStop = true;
}

// Standard output carries the JSON records alone: FreeRDP's own messages go to standard error,
// from warnings up unless WLOG_LEVEL asks for more.
void engineMessagesToStandardError() {
    wLog* root = WLog_GetRoot();
    // The setting's value is passed as a non-const void pointer, which is why the literal needs
    // the cast.
    WLog_ConfigureAppender(WLog_GetLogAppender(root), "outputstream", const_cast<char*>("stderr"));
    // A variable that is set but empty counts as not set.
    const char* asked = std::getenv("WLOG_LEVEL");
    if (!asked || !*asked)
        WLog_SetLogLevel(root, WLOG_WARN);
}

// A file that cannot be opened gives an empty text rather than an error.
std::string readFileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int usage() {
    std::fprintf(stderr,
                 "usage: termsrv [--port N] [--cert-dir DIR] [--log FILE]\n"
                 "               [--scenario NAME | --scenario-file FILE | --shell STEPS]\n"
                 "               [--services-file FILE | --services STEPS] [--shell-lag MS]\n"
                 "               [--clipboard-text TEXT] [--clipboard-html HTML] [--clipboard-image PNG]\n"
                 "               [--later-connections serve|refuse|silent]\n"
                 "               [--seamless-file FILE | --seamless STEPS] [--picture FILE]\n"
                 "               [--clipboard-announce first|always] [--clipboard-unserved FORMAT]...\n"
                 "               [--clipboard-answer direct|after-format-list]\n"
                 "               [--clipboard-poll MS] [--clipboard-push MS]\n"
                 "scenarios: good check2 check3 check4 nologon logoff reconnect drop close errinfo:N idle\n");
    // Exit code 2 means a wrong command line; main returns 1 when the certificate or the port
    // cannot be set up.
    return 2;
}

} // namespace

// Reads the options, prepares Qt, signals, logging and the certificate, then builds the
// configuration and runs the listener until it returns. Option errors leave before any of that
// setup has begun.
int main(int argc, char* argv[]) {
    using namespace jem::termsrv;
    int port = 0;
    // --scenario, --scenario-file and --shell all write shellText, so the last one given wins;
    // with none of them the "good" scenario is played.
    std::string certDir, logPath, shellText = NamedShellScenario("good"), servicesText, seamlessText, picturePath;
    int64_t shellLagMs = 0;
    jem::termsrv::ClipboardContent clipboard;
    ServerConfig::Later later = ServerConfig::Later::Serve;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Each option takes a value, so an option standing last without one ends in the usage
        // text.
        const bool hasValue = i + 1 < argc;
        if (!hasValue)
            return usage();
        // Moves i onto the value, so each pass consumes two arguments: for "--port 3390" the loop
        // goes on after 3390.
        const std::string value = argv[++i];
        if (arg == "--port")
            port = static_cast<int>(ParseNumber(value, -1));
        else if (arg == "--cert-dir")
            certDir = value;
        else if (arg == "--log")
            logPath = value;
        else if (arg == "--scenario") {
            // An empty text is taken as an unknown scenario name and refused.
            shellText = NamedShellScenario(value);
            if (shellText.empty())
                return usage();
        } else if (arg == "--scenario-file")
            shellText = readFileText(value);
        else if (arg == "--shell")
            shellText = value;
        else if (arg == "--services-file")
            servicesText = readFileText(value);
        else if (arg == "--services")
            servicesText = value;
        else if (arg == "--seamless-file")
            seamlessText = readFileText(value);
        else if (arg == "--seamless")
            seamlessText = value;
        else if (arg == "--picture")
            picturePath = value;
        else if (arg == "--shell-lag")
            shellLagMs = ParseNumber(value, -1);
        else if (arg == "--clipboard-text")
            clipboard.text = QString::fromLocal8Bit(value);
        else if (arg == "--clipboard-html")
            clipboard.html = QString::fromLocal8Bit(value);
        else if (arg == "--clipboard-announce")
            clipboard.announceAlways = value == "always";
        else if (arg == "--clipboard-answer") {
            // Checked before the comparison below, which would otherwise treat a mistyped word
            // like "direct".
            if (value != "direct" && value != "after-format-list")
                return usage();
            clipboard.announceInRequest = value == "after-format-list";
        } else if (arg == "--clipboard-poll" || arg == "--clipboard-push") {
            const int64_t ms = ParseNumber(value, -1);
            // From 1 ms to one minute; zero is refused, so leaving the option out is the way to
            // keep the default.
            if (ms <= 0 || ms > 60000)
                return usage();
            (arg == "--clipboard-poll" ? clipboard.poll : clipboard.push) = std::chrono::milliseconds(ms);
        } else if (arg == "--clipboard-unserved") {
            const int64_t format = ParseNumber(value, -1);
            // The upper bound keeps the cast to 32 bits from cutting the number. The option may be
            // repeated, each time adding one format.
            if (format <= 0 || format > 0xFFFFFFFF)
                return usage();
            clipboard.unserved.push_back(static_cast<uint32_t>(format));
        } else if (arg == "--clipboard-image") {
            clipboard.image = QImage(QString::fromLocal8Bit(value));
            // QImage is null when the file could not be loaded, so a bad path stops the start
            // here.
            if (clipboard.image.isNull())
                return usage();
        } else if (arg == "--later-connections") {
            if (value == "serve")
                later = ServerConfig::Later::Serve;
            else if (value == "refuse")
                later = ServerConfig::Later::Refuse;
            else if (value == "silent")
                later = ServerConfig::Later::Silent;
            else
                return usage();
        } else
            return usage();
    }
    // The -1 handed to ParseNumber as fallback for the port and the lag is turned away here. Port
    // 0, the default, passes; the port that open() returns is the one reported in the "listening"
    // record.
    if (port < 0 || port > 65535 || shellLagMs < 0 || shellLagMs > 60000)
        return usage();
    // The process id keeps servers running side by side apart, for example termsrv-4711.
    if (certDir.empty())
        certDir = (std::filesystem::temp_directory_path() / ("termsrv-" + std::to_string(getpid()))).string();

    // Must come before QGuiApplication is constructed, because that is when Qt chooses its
    // platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen"); // fonts for the desktop picture, no display
    QGuiApplication app(argc, argv);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    // Writing to a connection the client has closed then fails with an error instead of ending the
    // whole process.
    std::signal(SIGPIPE, SIG_IGN);
    engineMessagesToStandardError();

    EventLog log(QString::fromStdString(logPath));
    const ServerCertificate certificate = PrepareServerCertificate(certDir);
    // An empty file name is how a failed preparation shows; it is logged and the start is given
    // up.
    if (certificate.certificateFile.empty()) {
        log.record("error", {{"what", "cannot make the server certificate"}});
        return 1;
    }
    ServerConfig config;
    config.certificateFile = certificate.certificateFile;
    config.keyFile = certificate.keyFile;
    // The three scripts are parsed once, before listening. Services and seamless texts stay empty
    // unless their options were given.
    config.shell = ParseScript(shellText);
    config.services = ParseScript(servicesText);
    config.seamless = ParseScript(seamlessText);
    config.picturePath = picturePath;
    config.shellLag = std::chrono::milliseconds(shellLagMs);
    config.clipboard = clipboard;
    config.later = later;
    // Expected secrets come from the environment, not the command line that every user can read.
    for (const char* name : {"password", "P", "T", "Y"}) {
        // "password" is looked up as TERMSRV_EXPECT_PASSWORD and "P" as TERMSRV_EXPECT_P, while
        // the map keeps the name as written in the list.
        std::string variable = std::string("TERMSRV_EXPECT_") + name;
        for (char& c : variable)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // An unset variable adds no entry to the map.
        if (const char* value = std::getenv(variable.c_str()))
            config.expectedSecrets[name] = value;
    }

    // The SSL library and the table that routes WTS calls to FreeRDP's own implementation are
    // process-wide, so both are set up before the listener opens.
    winpr_InitializeSSL(WINPR_SSL_INIT_DEFAULT);
    WTSRegisterWtsApiFunctionTable(FreeRDP_InitWtsApi());
    // Declared after config and log, so it is destroyed before them.
    Listener listener(config, log, gStop);
    const int bound = listener.open(port);
    // A negative result means the port could not be opened.
    if (bound < 0) {
        log.record("error", {{"what", "cannot listen"}, {"port", port}});
        return 1;
    }
    log.record("listening",
               {{"port", bound}, {"fingerprint", QString::fromStdString(certificate.fingerprint)}});
    // Blocks for the server's lifetime; "stopped" is recorded only once it has returned.
    listener.run();
    log.record("stopped");
    return 0;
}
