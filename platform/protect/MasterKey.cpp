#include "MasterKey.h"

#include "SecretServiceKey.h"
#include "XdgPaths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace jem {
namespace {

constexpr std::chrono::seconds kKeyringTimeout{5};

bool keyringAllowed() {
    const char* mode = std::getenv("JEM_KEYRING");
    if (mode != nullptr && std::strcmp(mode, "file") == 0)
        return false;
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return bus != nullptr && bus[0] != '\0';
}

bool writeAll(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Looking keys up costs a D-Bus round trip or a file read: each answer is kept for the
// process, per key file and bus, so settings with several secrets are read quickly.
struct KeyCache {
    std::mutex mutex;
    std::map<std::string, std::vector<MasterKey>> keys;
};

KeyCache& cache() {
    static KeyCache instance;
    return instance;
}

} // namespace

fs::path MasterKeyFilePath() {
    return XdgDataHome() / "jem" / "settings.key";
}

std::optional<MasterKey> ReadKeyFile(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    MasterKey key{};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
              info.st_size == static_cast<off_t>(key.size()) &&
              ::read(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
    ::close(fd);
    if (!ok) {
        OPENSSL_cleanse(key.data(), key.size());
        return std::nullopt;
    }
    return key;
}

std::optional<MasterKey> CreateKeyFile(const fs::path& path) {
    if (!EnsurePrivateFolder(path.parent_path()))
        return std::nullopt;
    MasterKey key{};
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1)
        return std::nullopt;
    // Written under a temporary name and linked into place, so a concurrent reader never
    // sees half a key and two processes creating at once agree on one.
    std::string temporary = path.string() + ".XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, key.data(), key.size()) && ::fsync(fd) == 0;
    ::close(fd);
    bool linked = written && ::link(temporary.c_str(), path.c_str()) == 0;
    ::unlink(temporary.c_str());
    OPENSSL_cleanse(key.data(), key.size());
    if (!written)
        return std::nullopt;
    (void)linked; // EEXIST: another process won; its key is the one to use.
    return ReadKeyFile(path);
}

std::vector<MasterKey> MasterKeys(bool create) {
    const bool keyring = keyringAllowed();
    const fs::path file = MasterKeyFilePath();
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string cacheKey = file.string() + '\n' + (keyring && bus ? bus : "");

    std::lock_guard lock(cache().mutex);
    auto& cached = cache().keys[cacheKey];
    if (!cached.empty())
        return cached;

    std::vector<MasterKey> keys;
    bool keyringAnswered = false;
    if (keyring)
        if (auto key = LookupSecretServiceKey(kKeyringTimeout, &keyringAnswered))
            keys.push_back(*key);
    if (auto key = ReadKeyFile(file))
        keys.push_back(*key);
    if (keys.empty() && create) {
        MasterKey fresh{};
        // A keyring that did not answer may hold a key already: leave it be, use the file.
        if (keyring && keyringAnswered && RAND_bytes(fresh.data(), static_cast<int>(fresh.size())) == 1 &&
            StoreSecretServiceKey(fresh, kKeyringTimeout))
            keys.push_back(fresh);
        else if (auto key = CreateKeyFile(file))
            keys.push_back(*key);
        OPENSSL_cleanse(fresh.data(), fresh.size());
    }
    cached = keys;
    return keys;
}

} // namespace jem
