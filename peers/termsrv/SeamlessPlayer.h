#pragma once

#include "MessageChannel.h"
#include "EventLog.h"
#include "Scenario.h"
#include "SeamlessScene.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

namespace jem::termsrv {

// Plays the seamless partner of the session on "CSML": announces itself, describes the scene's
// windows by script and answers the client's requests (hello, activate, minimize or restore,
// close, move or resize) by changing the scene. Every change repaints the desktop.
// Steps: hello | window <id> <x> <y> <w> <h> <title> [owner] [transient] | move <id> <x> <y> <w> <h> |
//        state <id> normal|maximized|minimized | focus <id> | icon <id> | gone <id> |
//        many <first id> <count> | burst <id> <count> | flood <first id> <count> <per second> |
//        raw <text> | record <hex bytes> | sleep <ms> | expect <type> [ms] | wait
// Titles are one word; "_" stands for a space and "%HH" for a byte.
class SeamlessPlayer {
public:
    SeamlessPlayer(MessageChannel& channel, SeamlessScene& scene, EventLog& log, std::function<void()> repaint)
        : channel_(channel), scene_(scene), log_(log), repaint_(std::move(repaint)) {}
    // On a thread of its own.
    void run(const std::vector<Step>& steps, const std::atomic<bool>& stop);
    // A message of the client's partner (on the thread that reads the channel).
    void clientMessage(const std::string& text);

private:
    void send(const seamless::Message& message);
    void sendWindow(uint32_t id);
    void changed(bool stacking);
    bool awaitRequest(int type, std::chrono::milliseconds timeout, const std::atomic<bool>& stop);
    void flood(uint32_t first, int count, int perSecond, const std::atomic<bool>& stop);
    void step(const Step& step);

    MessageChannel& channel_;
    SeamlessScene& scene_;
    EventLog& log_;
    std::function<void()> repaint_;
    std::mutex sendMutex_; // a change's messages leave together
    std::mutex requestsMutex_;
    std::condition_variable requestArrived_;
    std::map<int, int> requests_; // how many of each type arrived
    std::map<int, int> expected_; // how many of each type the script waited for
};

} // namespace jem::termsrv
