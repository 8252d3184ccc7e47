#pragma once

#include <QJsonObject>
#include <QString>
#include <chrono>
#include <cstdio>
#include <mutex>

namespace jem::termsrv {

// Everything the server saw, as JSON lines on standard output (tests wait for them) and,
// when a file is named, in that file too. Safe to call from every thread.
class EventLog {
public:
    explicit EventLog(const QString& path = {});
    ~EventLog();
    void record(const QString& event, QJsonObject fields = {});

private:
    std::mutex mutex_;
    FILE* file_ = nullptr;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

} // namespace jem::termsrv
