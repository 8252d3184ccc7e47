#pragma once

#include "SessionTimer.h"

#include <QTimer>

namespace jem {

// SessionTimer on a QTimer of the GUI thread.
class QtSessionTimer : public SessionTimer {
public:
    explicit QtSessionTimer(int intervalMs) { timer_.setInterval(intervalMs); }
    void setHandler(std::function<void()> onTick) override {
        QObject::disconnect(&timer_, nullptr, nullptr, nullptr);
        QObject::connect(&timer_, &QTimer::timeout, std::move(onTick));
    }
    // Enabling a running timer does nothing: its interval is not started again.
    void start() override {
        if (!timer_.isActive())
            timer_.start();
    }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};

} // namespace jem
