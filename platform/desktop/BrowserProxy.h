#pragma once

#include <optional>
#include <string>

namespace jem {

// The desktop's proxy for HTTP, as the agent's proxy type 1 uses it.
struct BrowserProxy {
    bool found = false;
    std::string host;
    int port = 0;
};

// http_proxy / HTTP_PROXY, then all_proxy / ALL_PROXY from the environment; else GNOME's
// org.gnome.system.proxy in mode "manual" (its http host and port) through gsettings.
// Not found when none of them names a proxy.
BrowserProxy ReadBrowserProxy();

// The entry rules applied to a proxy server text: entries separated by ";" (empty ones
// dropped); with several, the value of the "http=" entry (empty when there is none); then
// host before the first ":" and the port after it, 80 when empty or not a number.
// An empty server text is not found.
BrowserProxy ParseProxyServerText(const std::string& serverText);

// A proxy URL of the environment ("http://user:pw@host:port/") cut down to "host:port"
// ("host:" when it names no port); nullopt for a scheme other than http and https.
std::optional<std::string> ProxyUrlToServerText(const std::string& url);

} // namespace jem
