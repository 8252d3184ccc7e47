/*
 * Narrows raw X events to one window's pointer motion, presses and releases, queues their device
 * pixels in arrival order, and later gives them back by time stamp and approximate place. Nothing
 * is recorded until a window is set, and XInput 2 events also need the extension's opcode.
 */
#include "PointerEventLog.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cmath>

namespace jem::x11 {

namespace {

// Enough for the events of one batch; older ones were never delivered to the widget.
constexpr size_t kKept = 64;

int fromFixed(xcb_input_fp1616_t value) {
    // Rounds down, not toward zero: a raw -32768 is -0.5 and becomes pixel -1, where a plain cast
    // would give 0.
    return static_cast<int>(std::floor(value / 65536.0));
}

} // namespace

bool PointerEventLog::record(const void* xcbEvent) {
    const auto* event = static_cast<const xcb_generic_event_t*>(xcbEvent);
    if (!event || window_ == 0)
        return false;
    // The top bit only marks events sent by another client, so it is masked off before comparing
    // types.
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_GE_GENERIC) {
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        if (xinputOpcode_ == 0 || generic->extension != xinputOpcode_)
            return false;
        if (generic->event_type != XCB_INPUT_MOTION && generic->event_type != XCB_INPUT_BUTTON_PRESS &&
            generic->event_type != XCB_INPUT_BUTTON_RELEASE)
            return false;
        // Motion, press and release share one layout.
        const auto* device = reinterpret_cast<const xcb_input_button_press_event_t*>(event);
        if (device->event != window_)
            return false;
        keep(device->time, QPoint(fromFixed(device->event_x), fromFixed(device->event_y)));
        return true;
    }
    if (type == XCB_MOTION_NOTIFY || type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE) {
        // Press, release and motion share one layout too.
        const auto* core = reinterpret_cast<const xcb_button_press_event_t*>(event);
        if (core->event != window_)
            return false;
        keep(core->time, QPoint(core->event_x, core->event_y));
        return true;
    }
    return false;
}

void PointerEventLog::keep(uint32_t time, QPoint device) {
    events_.push_back({time, device});
    if (events_.size() > kKept)
        events_.pop_front();
}

std::optional<QPoint> PointerEventLog::take(uint32_t time, const QPointF& logical, double ratio) {
    // Written as a negation so that NaN is rejected along with zero and negative ratios.
    if (!(ratio > 0))
        return std::nullopt;
    for (auto it = events_.begin(); it != events_.end(); ++it) {
        const QPointF seen = QPointF(it->device) / ratio;
        // At ratio 1.5, device 100 is seen at 66.67, so logical 66 and 67 both match.
        if (it->time == time && std::abs(seen.x() - logical.x()) <= 1.0 &&
            std::abs(seen.y() - logical.y()) <= 1.0) {
            // Copied first, as the erase invalidates the iterator.
            const QPoint device = it->device;
            events_.erase(events_.begin(), it + 1);
            return device;
        }
    }
    return std::nullopt;
}

} // namespace jem::x11
