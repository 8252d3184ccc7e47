/*
 * Starts a Python fixture that runs xrdp for a test and reads back what the session program
 * records. The constructor writes the scripts into the test's folder, starts the fixture and waits
 * for its first event line, which leaves either port_ and fingerprint_, or unavailable_, or
 * failure_ set. Script changes and session records then pass through files in that folder, and the
 * log is read afresh on each call. runInSession starts a process on the display named in that log,
 * so a session must have started before it.
 */
#include "XrdpServer.h"

#include "FileWatch.h"
#include "IniFile.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>
#include <pwd.h>
#include <fstream>
#include <sys/stat.h>

namespace jem::test {

namespace {

std::string sourceDir() {
    const char* dir = std::getenv("JEM_SOURCE_DIR");
    // Without the variable, paths are relative to the working directory, which must then be the
    // source folder.
    return dir ? dir : ".";
}

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

void writeText(const std::filesystem::path& file, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the mode changes.
    std::ofstream(file) << text;
    ::chmod(file.c_str(), 0644);
}

} // namespace

std::string JsonField(const std::string& line, const std::string& name) {
    // Text that is not a JSON object gives an empty object here, and so an empty result.
    const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
    const QJsonValue value = object.value(QString::fromStdString(name));
    if (value.isString())
        return value.toString().toStdString();
    if (value.isDouble())
        return std::to_string(value.toInteger());
    if (value.isBool())
        return value.toBool() ? "true" : "false";
    return {};
}

XrdpServer::XrdpServer(XrdpOptions options) {
    // The account the fixture logs on with: the same settings file, the same overrides.
    const IniFile account = IniFile::load(sourceDir() + "/tests/xrdp/test-user.ini");
    // A variable set to an empty text counts as unset, and the settings file decides.
    user_ = env("JEM_XRDP_USER").empty() ? account.readString("TestUser", "Name", "") : env("JEM_XRDP_USER");
    password_ =
        env("JEM_XRDP_PASSWORD").empty() ? account.readString("TestUser", "Password", "") : env("JEM_XRDP_PASSWORD");

    ::chmod(dir_.path().c_str(), 0755);
    // Both scripts are settled before the fixture starts, so that the first session already finds
    // them.
    setShellScript(options.shellScript);
    writeText(dir_ / "services.script", options.servicesScript);
    const std::string bin = env("JEM_BIN_DIR");
    fixture_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        "/usr/bin/env", "python3", sourceDir() + "/tests/xrdp/xrdp_fixture.py", "--dir", dir_.path().string(),
        "--session-program", bin + "/xrdpshell",
        "--session-env", "JEM_XRDPSHELL_SCRIPT_FILE=" + (dir_ / "shell.script").string(),
        "--session-env", "JEM_XRDPSHELL_SERVICES_FILE=" + (dir_ / "services.script").string(),
        "--session-env", "JEM_XRDPSHELL_PROGRAM=" + options.sessionProgram,
        "--session-env", "JEM_XRDPSHELL_SEAMLESS=" + options.seamlessProgram,
        "--session-env", "JEM_SEAMLESS_LOG=" + (dir_ / "log" / "seamless.log").string()});
    // The needle stops at the opening quote, so whichever event comes first ends the wait.
    const std::string line = fixture_->waitForLine("\"event\": \"", std::chrono::seconds(30));
    const std::string event = JsonField(line, "event");
    if (event == "unavailable") {
        unavailable_ = JsonField(line, "why");
        return;
    }
    // A time-out lands here too: an empty line has no event field.
    if (event != "ready") {
        failure_ = "the xrdp fixture did not start: " + (line.empty() ? "no answer" : line);
        return;
    }
    port_ = std::stoi(JsonField(line, "port"));
    fingerprint_ = JsonField(line, "fingerprint");
}

XrdpServer::~XrdpServer() {
    fixture_.reset(); // SIGTERM: the fixture ends its namespace, sessions and all
}

void XrdpServer::setShellScript(const std::string& steps) const {
    const std::filesystem::path file = dir_ / "shell.script";
    // Removing a script that is not there is no error.
    if (steps.empty())
        std::filesystem::remove(file);
    else
        writeText(file, steps);
}

std::vector<std::string> XrdpServer::sessionLines() const {
    std::vector<std::string> lines;
    std::ifstream in(sessionLog());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string XrdpServer::waitForSession(const std::string& event, const std::string& needle,
                                       std::chrono::milliseconds timeout, size_t from) const {
    // Watching begins before the first read, and the log is read at least once, even with a zero
    // timeout.
    const FileWatch watch(sessionLog());
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The closing quote makes the name match whole: "session_start" does not find
    // "session_started".
    const std::string tag = "\"event\":\"" + event + "\"";
    while (true) {
        const auto lines = sessionLines();
        // With 3 lines in the log, a `from` of 3 passes over them and takes only later ones.
        for (size_t i = from; i < lines.size(); ++i)
            if (lines[i].find(tag) != std::string::npos && lines[i].find(needle) != std::string::npos)
                return lines[i];
        if (std::chrono::steady_clock::now() >= deadline)
            return {};
        // The short limit brings the loop back to the deadline even when the log stays unchanged.
        watch.waitForChange(std::chrono::milliseconds(200));
    }
}

std::string XrdpServer::sessionDisplay() const {
    std::string display;
    // Later records overwrite earlier ones, so the last session wins.
    for (const auto& line : sessionLines())
        if (line.find("\"event\":\"session_started\"") != std::string::npos)
            display = JsonField(line, "display");
    return display;
}

SessionRun XrdpServer::runInSession(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) const {
    const passwd* account = ::getpwnam(user_.c_str());
    const std::string home = account ? account->pw_dir : "/home/" + user_;
    // runuser switches to the account without a password, which needs root.
    std::vector<std::string> command{"/usr/sbin/runuser", "-u", user_, "--", "/usr/bin/env",
                                     "DISPLAY=" + sessionDisplay(),
                                     "XAUTHORITY=" + home + "/.Xauthority"};
    command.insert(command.end(), argv.begin(), argv.end());
    ChildProcess child(command);
    SessionRun run;
    run.exitCode = child.wait(timeout);
    child.waitForLine("\n", std::chrono::milliseconds(200)); // what is left in the pipe
    for (const auto& line : child.lines())
        run.output += line + "\n";
    return run;
}

} // namespace jem::test
