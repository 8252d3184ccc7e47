// JemClient: what users, browsers and the agent start on a launch file.
// usage: JemClient <launch file>
//        JemClient --start-app ID | --logoff | --key-inserted | --key-removed   (a running client)
//
// Kept small on purpose: plain C++ and the launch-file code, no Qt and no RDP engine. A
// launch that a running client of the same account takes is handed over within a few
// milliseconds. Everything else, the requests to running clients among it, replaces this
// process with the session client (JemClientSession) by exec: same process, same
// arguments, and its exit code is the program's.
#include "ClientPrograms.h"
#include "FarmSettings.h"
#include "FileTypeRegistration.h"
#include "LanguageStyle.h"
#include "LaunchStage.h"
#include "ProgressTrace.h"
#include "SessionServerSend.h"
#include "ShareAppRecord.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char* argv[]) {
    const jem::LaunchStageParts parts{
        // The session client's hand-over waits 5 ms after it looked for a running client;
        // this one returns only once a client answered (or none did), so it does not wait.
        // A client still making the account's session keeps it waiting until it can carry
        // the launch out.
        .handOver =
            [](const std::string& key, const std::string& appId) {
                const jem::TShareAppRecord record = jem::MakeShareAppRecord(appId);
                return jem::SendToSessionServer(key, &record, sizeof record, 2000, 5000, true);
            },
        // Failures are ignored, as the session client ignores them.
        .recordLastLaunch =
            [](const jem::TLaunchDescriptor& launch) { static_cast<void>(jem::RecordLastLaunch(launch)); },
        .registerFileTypes =
            [] { jem::RegisterClientFileTypes(*jem::CreateLanguageStyle(), jem::LaunchStageProgram()); },
    };
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (jem::RunLaunchStage(arguments, parts) == jem::LaunchStageOutcome::HandedOver) {
        jem::TraceProgress("launch handed over");
        return 0;
    }

    const std::string program = jem::SessionClientProgram();
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "JemClient: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return 127;
}
