#pragma once

#include "BrowserProxy.h"
#include "CatalogueFailure.h"
#include "CatalogueRequests.h"
#include "TAppListItem.h"

#include <functional>
#include <string>

namespace jem {

class DesktopOpener;
class IniFile;
struct TAgentLaunchDescriptor;

// The longest catalogue reply body read (64 MiB); a longer one is a failed request.
inline constexpr size_t kMaxCatalogueReplyBytes = size_t{64} << 20;

// Transport settings of the catalogue connection. Time-outs keep a dead or silent server
// from holding the agent; caFile (empty: the system's CA store) names extra trust anchors.
struct HttpClientSettings {
    long connectTimeoutSeconds = 10;
    long readTimeoutSeconds = 30;
    std::string caFile;
    // The longest reply body taken: far above any real catalogue (a thousand applications
    // with their icons come to a few MB), so a server streaming without end cannot fill memory.
    size_t maxReplyBytes = kMaxCatalogueReplyBytes;
};
// "Resource.ini" section "Catalogue": "ConnectTimeout", "ReadTimeout" (seconds), "CAFile".
HttpClientSettings ReadHttpClientSettings(const IniFile& resourceIni);

// The catalogue server client: one per process, holding one HTTP client whose cookies live
// in memory for the life of the object. Not for use by two threads at once.
class TProxyClient {
public:
    TProxyClient(DesktopOpener& opener, BrowserProxyReader readBrowserProxy = ReadBrowserProxy,
                 HttpClientSettings settings = {});
    ~TProxyClient();
    TProxyClient(const TProxyClient&) = delete;
    TProxyClient& operator=(const TProxyClient&) = delete;

    // `farmPort` is the port of the request that follows; the desktop's ignore list may name
    // hosts by port (proxy type 1).
    void ApplyProxySettings(const ProxyBlock& proxy, int farmPort = 0);
    // True and the body on a 2xx reply; false on any failure.
    [[nodiscard]] bool FetchText(const std::string& url, std::string& body);

    // Result codes: 0 success, the server's non-zero "result", -1 failure,
    // -9 (application only) the reply named a download, which was opened.
    [[nodiscard]] int GetAuthType(const CatalogueAccount& account, int& authType);
    [[nodiscard]] int GetAppList(const CatalogueAccount& account, TAppList& list);
    // The launch description read into the agent's descriptor, filled only when the result is 0.
    [[nodiscard]] int GetApplication(const CatalogueAccount& account, TAgentLaunchDescriptor& descriptor);
    // The same reply as INI text; `reply` is replaced only when the result is 0.
    [[nodiscard]] int GetApplicationReply(const CatalogueAccount& account, IniFile& reply);

    // Why the last command gave `result`, as far as is known: its server could not be reached
    // (no reply came), or the server refused with a "result" of its own.
    [[nodiscard]] CatalogueFailure FailureOf(int result) const;

    // The same three with the agent's farm settings (TFarmSettings), copied for the request.
    [[nodiscard]] int GetAuthType(const TFarmBlock& settings, int& authType) {
        return GetAuthType(CatalogueAccountOf(settings), authType);
    }
    [[nodiscard]] int GetAppList(const TFarmBlock& settings, TAppList& list) {
        return GetAppList(CatalogueAccountOf(settings), list);
    }
    [[nodiscard]] int GetApplication(const TFarmBlock& settings, TAgentLaunchDescriptor& descriptor) {
        return GetApplication(CatalogueAccountOf(settings), descriptor);
    }

    void setFileTypeRegistration(FileTypeRegistration registration) {
        registerFileTypes_ = std::move(registration);
    }
    // HTTP status of the last request that reached a server (0 when none did).
    long lastHttpStatus() const { return lastStatus_; }
    // The address of the download the last command named when no handler could open it (no
    // web browser); empty when it was opened or the command named none.
    const std::string& unopenedDownload() const { return unopenedDownload_; }

private:
    // Steps shared by the three commands: the farm URL, the request, the reply as INI and its
    // "RESULT" check; `useReply` gets the farm URL and a reply whose result is 0. Any failure
    // on the way gives -1, a refusal the server's code.
    int runCommand(const CatalogueAccount& account,
                   const std::function<std::string(const std::string&)>& request,
                   const std::function<int(const std::string&, IniFile&)>& useReply);

    void* curl_; // CURL*, kept out of the header
    DesktopOpener& opener_;
    BrowserProxyReader readBrowserProxy_;
    FileTypeRegistration registerFileTypes_;
    size_t maxReplyBytes_;
    long lastStatus_ = 0;
    std::string unopenedDownload_;
};

} // namespace jem
