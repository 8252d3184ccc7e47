#pragma once

#include "ProxySettings.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

class QLabel;

namespace jem {

// The logo file's name: the launch's logo address after its last "/", taken only when it is
// a plain file name. Empty (no logo) for an address without "/", an empty last segment,
// "." and "..", and names holding "\" or control characters: the name never leaves the
// cache folder.
std::string LogoFileName(const std::string& url);

// The folder logos are cached in: $XDG_CACHE_HOME/jem/.
std::filesystem::path LogoCacheFolder();

// True when the file decodes as a GIF picture.
bool IsGifPicture(const QString& path);

// Puts the GIF picture into the banner label in place of what it showed (animated when the
// picture is). False, and the banner unchanged, when the file is no GIF picture.
[[nodiscard]] bool ShowLogo(QLabel& banner, const QString& path);

// The longest logo picture downloaded (8 MiB).
inline constexpr size_t kMaxLogoBytes = size_t{8} << 20;

struct LogoDownloadSettings {
    ProxyBlock proxy;                                       // the proxy rules of the catalogue client
    BrowserProxyReader readBrowserProxy = ReadBrowserProxy; // the desktop's proxy, for proxy type 1
    std::filesystem::path cacheFolder = LogoCacheFolder();
    long connectTimeoutSeconds = 10;
    long readTimeoutSeconds = 30; // a reply that stalls this long ends the download
    // A logo is a small picture: a longer reply is a failed download (nothing is kept).
    size_t maxBytes = kMaxLogoBytes;
};

// Downloads the launch's logo on a thread of its own: shows the cached file first when it is
// a GIF picture, then fetches the address (HTTP GET through the proxy settings), replaces
// the cached file with what came (nothing, on a failure) and offers it again; a file that
// is no GIF picture is deleted. Each picture to show reaches logoReady on the thread that
// owns this object; the download thread never touches a widget. Destruction cancels a
// transfer under way and waits for the thread.
class TDownloadGIF : public QObject {
    Q_OBJECT
public:
    TDownloadGIF(std::string url, LogoDownloadSettings settings, QObject* parent = nullptr);
    ~TDownloadGIF() override;

    // Starts the thread; once per object.
    void start();

signals:
    void logoReady(const QString& path);
    // The thread's work is done (also when there was nothing to do).
    void finished();

private:
    void run();
    void offer(const std::filesystem::path& file);
    std::string download();

    std::string url_;
    LogoDownloadSettings settings_;
    std::atomic<bool> cancel_{false};
    std::thread thread_;
};

} // namespace jem
