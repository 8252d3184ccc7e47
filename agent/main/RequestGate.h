#pragma once

#include "StartRequest.h"

#include <deque>
#include <functional>

namespace jem {

// Requests of other processes wait while the agent is inside a step that must not be
// interleaved with another (starting up, connecting, a launch): the nested event loops of
// such a step (the login dialog, a message box, the connecting window) would otherwise run a
// request in its middle. When the last step ends, the waiting requests are handed on, in
// order, from the event loop.
class RequestGate {
public:
    // `deliver` handles one request; `post` runs a function later from the event loop.
    RequestGate(std::function<void(const StartRequest&)> deliver, std::function<void(std::function<void()>)> post)
        : deliver_(std::move(deliver)), post_(std::move(post)) {}

    // One step for the life of the object.
    class Step {
    public:
        explicit Step(RequestGate& gate) : gate_(gate) { ++gate_.depth_; }
        ~Step() { gate_.Leave(); }
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;

    private:
        RequestGate& gate_;
    };

    bool Busy() const { return depth_ > 0; }
    size_t Waiting() const { return waiting_.size(); }

    // Handles the request now, or keeps it until the running steps are over.
    void Submit(const StartRequest& request) {
        if (Busy()) {
            waiting_.push_back(request);
            return;
        }
        deliver_(request);
    }

private:
    void Leave() {
        if (--depth_ == 0 && !waiting_.empty() && !scheduled_) {
            scheduled_ = true;
            post_([this] { Drain(); });
        }
    }
    void Drain() {
        scheduled_ = false;
        while (!Busy() && !waiting_.empty()) {
            const StartRequest next = waiting_.front();
            waiting_.pop_front();
            deliver_(next);
        }
    }

    std::function<void(const StartRequest&)> deliver_;
    std::function<void(std::function<void()>)> post_;
    std::deque<StartRequest> waiting_;
    int depth_ = 0;
    bool scheduled_ = false;
};

} // namespace jem
