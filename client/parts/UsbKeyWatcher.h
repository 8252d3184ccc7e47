#pragma once

#include "Pkcs11SigningControl.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace jem {

class Pkcs11Module;

// The USB key of accounts that authenticate with it: a token present in a slot of the
// configured PKCS#11 module (JEM_PKCS11_MODULE; JEM_PKCS11_TOKEN narrows it to one token
// label). After a check that found the key, a thread polls the slot list and reports the
// first insertion or removal, once, as keyChanged on the thread that owns this object.
class TUsbKeyWatcher : public QObject {
    Q_OBJECT
public:
    explicit TUsbKeyWatcher(Pkcs11Settings settings = Pkcs11SettingsFromEnvironment(),
                            std::chrono::milliseconds pollInterval = std::chrono::seconds(1),
                            QObject* parent = nullptr);
    // Stops the watcher thread and waits for it.
    ~TUsbKeyWatcher() override;

    // 1 key present (the watcher starts), 0 not present, -1 when the module cannot be loaded
    // or its slots cannot be read. Call once, on the owning thread.
    [[nodiscard]] int CheckUsbKey();

signals:
    // The first key insertion (true) or removal (false) after a check that found the key.
    void keyChanged(bool inserted);

private:
    using TokenSet = std::set<std::string>; // slot id, label and serial of each present key
    [[nodiscard]] bool readTokens(TokenSet& tokens) const;
    void watch(TokenSet known);
    void stop();

    Pkcs11Settings settings_;
    std::chrono::milliseconds pollInterval_;
    std::shared_ptr<Pkcs11Module> module_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
};

} // namespace jem
