/*
 * Takes at most one message off the front of the buffer per call, so a caller repeats the call to
 * get the next. A unit of known size goes out once it is complete; shorter data stays buffered
 * until the caller reports the stream as settled.
 */
#include "MessageCutter.h"

namespace jem::xrdpshell {

namespace {
constexpr char kShellTag[] = "Wi4H";

std::string cut(std::string& pending, size_t size) {
    std::string message = pending.substr(0, size);
    pending.erase(0, size);
    return message;
}
} // namespace

std::optional<std::string> CutClientMessage(std::string& pending, const std::string& channel, bool settled) {
    if (pending.empty())
        return std::nullopt;
    size_t unit = 0;
    if (channel == "CSML") {
        if (pending.rfind(kShellTag, 0) == 0) {
            unit = kShellCommandTextSize;
        } else if (const size_t next = pending.find(kShellTag); next != std::string::npos) {
            // Other text comes before a record here: that text goes out now, and the record stays
            // at the front for the next call.
            return cut(pending, next);
        }
    } else if (channel == "QELSDKV") {
        unit = kPacketTextSize;
    }
    if (unit > 0 && pending.size() >= unit)
        return cut(pending, unit);
    if (settled)
        return cut(pending, pending.size());
    return std::nullopt;
}

} // namespace jem::xrdpshell
