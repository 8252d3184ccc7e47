#pragma once

#include <QPoint>
#include <QPointF>

#include <cstdint>
#include <deque>
#include <optional>

namespace jem::x11 {

// The pointer events the X server sent for one window, with their device pixels, kept until Qt
// delivers them as mouse events. Qt reads a batch of X events before it delivers any, and its
// positions are whole logical pixels: so each delivered event is matched to its X event by the
// server's time stamp and its place, not by "the latest".
class PointerEventLog {
public:
    // `window` is the X window whose events are kept; `xinputOpcode` the XInput extension's
    // major opcode (0 when the server has none).
    void setWindow(uint32_t window) { window_ = window; }
    void setXInputOpcode(uint8_t opcode) { xinputOpcode_ = opcode; }

    // Keeps the event (an xcb_generic_event_t) when it is a pointer motion, press or release in
    // the window (XInput 2 or core); true when it was kept.
    bool record(const void* xcbEvent);

    // The device pixel (relative to the window) of the event with time stamp `time` whose
    // place, seen at `ratio`, is within a logical pixel of `logical` (relative to the window).
    // It and every event before it are dropped: they were delivered or never will be.
    std::optional<QPoint> take(uint32_t time, const QPointF& logical, double ratio);

    size_t size() const { return events_.size(); }

private:
    struct Event {
        uint32_t time;
        QPoint device;
    };
    void keep(uint32_t time, QPoint device);

    uint32_t window_ = 0;
    uint8_t xinputOpcode_ = 0;
    std::deque<Event> events_;
};

} // namespace jem::x11
