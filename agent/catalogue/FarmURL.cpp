#include "FarmURL.h"

#include "ValueHelpers.h"

#include <charconv>
#include <vector>

namespace jem {

namespace {

std::vector<std::string> splitDroppingEmpty(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// A decimal port number; 80 for anything else.
int decimalOr80(const std::string& text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return 80;
    return value;
}

} // namespace

std::string FormatFarmURL(const std::string& protocol, const std::string& host, int port) {
    if (host.empty())
        return {};
    return CutProtocolVersion(protocol) + "://" + host + ":" + std::to_string(port);
}

void ParseFarmURL(const std::string& url, std::string& protocol, std::string& host, int& port) {
    if (url.empty())
        return;
    std::vector<std::string> parts = splitDroppingEmpty(url, ':');
    bool hasSlashes = url.find("//") != std::string::npos;
    if (parts.size() < 2) {
        protocol = "http";
        host = url;
        port = 80;
        return;
    }
    protocol = hasSlashes ? parts[0] : "http";
    host = parts[1].find("//") != std::string::npos ? parts[1].substr(2) : parts[0];
    if (parts.size() == 3)
        port = decimalOr80(parts[2]);
    else if (parts.size() == 2 && !hasSlashes)
        port = decimalOr80(parts[1]);
    else
        port = 80;
}

} // namespace jem
