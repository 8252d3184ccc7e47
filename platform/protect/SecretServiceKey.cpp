#include "SecretServiceKey.h"

#include <condition_variable>
#include <cstring>
#include <functional>
#include <libsecret/secret.h>
#include <mutex>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <string>
#include <thread>

namespace jem {
namespace {

const SecretSchema* keySchema() {
    static const SecretSchema schema = {"org.jem.SettingsKey",
                                        SECRET_SCHEMA_NONE,
                                        {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

// Runs a blocking libsecret call on a worker thread; on time-out the call is cancelled and
// the worker is still joined before returning.
void runWithTimeout(const std::function<void(GCancellable*)>& call, std::chrono::milliseconds timeout) {
    GCancellable* cancellable = g_cancellable_new();
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread worker([&] {
        call(cancellable);
        std::lock_guard lock(mutex);
        finished = true;
        done.notify_all();
    });
    {
        std::unique_lock lock(mutex);
        if (!done.wait_for(lock, timeout, [&] { return finished; }))
            g_cancellable_cancel(cancellable);
    }
    worker.join();
    g_object_unref(cancellable);
}

std::string encodeKey(const MasterKey& key) {
    unsigned char text[64] = {};
    int n = EVP_EncodeBlock(text, key.data(), static_cast<int>(key.size()));
    return std::string(reinterpret_cast<char*>(text), static_cast<size_t>(n));
}

std::optional<MasterKey> decodeKey(const char* text) {
    size_t length = std::strlen(text);
    if (length != 44)
        return std::nullopt;
    unsigned char bytes[48] = {};
    if (EVP_DecodeBlock(bytes, reinterpret_cast<const unsigned char*>(text), static_cast<int>(length)) != 33)
        return std::nullopt;
    MasterKey key{};
    std::memcpy(key.data(), bytes, key.size());
    OPENSSL_cleanse(bytes, sizeof bytes);
    return key;
}

} // namespace

std::optional<MasterKey> LookupSecretServiceKey(std::chrono::milliseconds timeout, bool* answered) {
    std::optional<MasterKey> key;
    bool ok = false;
    runWithTimeout(
        [&](GCancellable* cancellable) {
            GError* error = nullptr;
            gchar* secret = secret_password_lookup_sync(keySchema(), cancellable, &error, "application",
                                                        "jem", "purpose", "settings-key", nullptr);
            ok = error == nullptr;
            if (error != nullptr)
                g_error_free(error);
            if (secret != nullptr) {
                key = decodeKey(secret);
                secret_password_free(secret);
            }
        },
        timeout);
    if (answered)
        *answered = ok;
    return key;
}

bool StoreSecretServiceKey(const MasterKey& key, std::chrono::milliseconds timeout) {
    bool stored = false;
    std::string text = encodeKey(key);
    runWithTimeout(
        [&](GCancellable* cancellable) {
            GError* error = nullptr;
            stored = secret_password_store_sync(keySchema(), SECRET_COLLECTION_DEFAULT, "JEM settings key",
                                                text.c_str(), cancellable, &error, "application", "jem",
                                                "purpose", "settings-key", nullptr);
            if (error != nullptr) {
                g_error_free(error);
                stored = false;
            }
        },
        timeout);
    OPENSSL_cleanse(text.data(), text.size());
    return stored;
}

} // namespace jem
