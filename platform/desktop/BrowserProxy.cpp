#include "BrowserProxy.h"

#include "CommandOutput.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <vector>

namespace jem {
namespace {

std::string trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

bool equalsNoCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && b[i] == '\0';
}

std::string envValue(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : trim(value);
}

// gsettings prints strings quoted ('host') and numbers bare.
std::string unquoteGVariant(std::string text) {
    text = trim(text);
    if (text.size() >= 2 && (text.front() == '\'' || text.front() == '"') && text.back() == text.front())
        text = text.substr(1, text.size() - 2);
    return text;
}

std::optional<std::string> gsetting(const char* schema, const char* key) {
    auto out = RunForOutput({"gsettings", "get", schema, key});
    if (!out)
        return std::nullopt;
    return unquoteGVariant(*out);
}

std::string gnomeProxyServerText() {
    auto mode = gsetting("org.gnome.system.proxy", "mode");
    if (!mode || *mode != "manual")
        return {};
    auto host = gsetting("org.gnome.system.proxy.http", "host");
    if (!host || host->empty())
        return {};
    // Port 0 means "not set": the empty port part then gives the default.
    auto port = gsetting("org.gnome.system.proxy.http", "port");
    if (!port || *port == "0")
        return *host + ":";
    return *host + ":" + *port;
}

} // namespace

std::optional<std::string> ProxyUrlToServerText(const std::string& url) {
    std::string text = trim(url);
    if (size_t scheme = text.find("://"); scheme != std::string::npos) {
        // The agent speaks HTTP to this proxy: a SOCKS URL in all_proxy is not one.
        std::string name = text.substr(0, scheme);
        if (!equalsNoCase(name, "http") && !equalsNoCase(name, "https"))
            return std::nullopt;
        text = text.substr(scheme + 3);
    }
    if (size_t slash = text.find('/'); slash != std::string::npos)
        text = text.substr(0, slash);
    // Credentials in the URL are not part of the address.
    if (size_t at = text.rfind('@'); at != std::string::npos)
        text = text.substr(at + 1);
    // A URL without a port means the default one, not "no host".
    if (!text.empty() && text.find(':') == std::string::npos)
        text += ":";
    return text;
}

BrowserProxy ParseProxyServerText(const std::string& serverText) {
    BrowserProxy result;
    if (serverText.empty())
        return result;
    std::vector<std::string> entries;
    size_t start = 0;
    while (start <= serverText.size()) {
        size_t end = serverText.find(';', start);
        if (end == std::string::npos)
            end = serverText.size();
        std::string entry = serverText.substr(start, end - start);
        if (!entry.empty())
            entries.push_back(entry);
        start = end + 1;
    }
    if (entries.empty())
        return result;
    std::string taken = serverText;
    if (entries.size() > 1) {
        taken.clear();
        for (const auto& entry : entries) {
            size_t eq = entry.find('=');
            if (eq != std::string::npos && equalsNoCase(trim(entry.substr(0, eq)), "http")) {
                taken = entry.substr(eq + 1);
                break;
            }
        }
    }
    result.found = true;
    size_t colon = taken.find(':');
    if (colon == std::string::npos) {
        result.port = 80;
        return result;
    }
    result.host = taken.substr(0, colon);
    std::string portText = taken.substr(colon + 1);
    int port = 0;
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    result.port =
        (ec == std::errc() && end == portText.data() + portText.size() && !portText.empty()) ? port : 80;
    return result;
}

BrowserProxy ReadBrowserProxy() {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
        std::string value = envValue(name);
        if (value.empty())
            continue;
        if (auto serverText = ProxyUrlToServerText(value))
            return ParseProxyServerText(*serverText);
    }
    return ParseProxyServerText(gnomeProxyServerText());
}

} // namespace jem
