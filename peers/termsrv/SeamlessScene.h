#pragma once

#include "SeamlessMessages.h"

#include <QColor>
#include <QRect>
#include <QString>
#include <mutex>
#include <vector>

class QPainter;

namespace jem::termsrv {

// The top-level windows termsrv pretends its session has, drawn on its desktop and described
// to the client's seamless partner. Safe to use from every thread.
class SeamlessScene {
public:
    struct Window {
        uint32_t id = 0;
        QRect rect;
        QString title;
        uint32_t owner = 0;
        bool transient = false;
        seamless::WindowState state = seamless::WindowState::Normal;
    };

    // Adds the window on top, or changes it where it is.
    void put(const Window& window);
    bool remove(uint32_t id);
    bool move(uint32_t id, const QRect& rect);
    bool setState(uint32_t id, seamless::WindowState state);
    // Raises the window to the top and gives it the focus.
    bool activate(uint32_t id);

    std::vector<Window> windows() const; // bottom first
    bool find(uint32_t id, Window& out) const;
    uint32_t focus() const;

    // The messages that describe one window, the stacking, the focus, and everything.
    static seamless::WindowUpdate describe(const Window& window);
    seamless::Stacking stacking() const;
    std::vector<seamless::Message> everything() const;
    static seamless::WindowIcon iconOf(uint32_t id);

    // Draws the windows that are not minimized, bottom first.
    void paint(QPainter& painter) const;
    // Each window's own colour: the tests find its pixels by it.
    static QColor colourOf(uint32_t id);

private:
    mutable std::mutex mutex_;
    std::vector<Window> windows_;
    uint32_t focus_ = 0;
};

} // namespace jem::termsrv
