#include "ShareHandOver.h"

#include "IPC.h"
#include "ShareAppRecord.h"

#include <QLoggingCategory>
#include <QThread>

namespace jem {

Q_LOGGING_CATEGORY(lcHandOver, "jem.client.handover", QtWarningMsg)

bool HandOverApplication(TMSGIPCClient& client, const std::string& appId) {
    client.setMayWait(true); // a client still making the session carries the launch out later
    client.Open();
    QThread::msleep(5);
    if (!client.Active())
        return false;
    const TShareAppRecord record = MakeShareAppRecord(appId);
    client.Send(&record, sizeof record);
    // Send drops the connection when the server went away before it confirmed the record.
    if (!client.Active()) {
        qCWarning(lcHandOver) << "the running client went away during the hand-over";
        return false;
    }
    qCInfo(lcHandOver) << "the launch was handed to a running client";
    return true;
}

} // namespace jem
