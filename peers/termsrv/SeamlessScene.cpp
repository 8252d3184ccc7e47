/*
 * Keeps a list of pretend windows, bottom first, and derives both the painted desktop and the
 * protocol messages from it. One mutex guards the list and the focused id, and each public call
 * that touches them takes it itself. Painting and message building work on a copy from windows(),
 * so the lock is not held while they run.
 */
#include "SeamlessScene.h"

#include <QPainter>

#include <algorithm>

namespace jem::termsrv {

namespace {
constexpr int kTitleBarHeight = 22;
} // namespace

// Id 1 gives hue (137 + 20) % 360 = 157, id 2 gives 294, and id 3 wraps round to 71.
QColor SeamlessScene::colourOf(uint32_t id) {
    // Hues spread by the golden angle; never the desktop's blue.
    const int hue = static_cast<int>((id * 137u + 20u) % 360u);
    return QColor::fromHsv(hue == 210 ? 30 : hue, 150, 230);
}

void SeamlessScene::put(const Window& window) {
    std::lock_guard lock(mutex_);
    auto found = std::find_if(windows_.begin(), windows_.end(), [&](const Window& w) { return w.id == window.id; });
    // A known id is overwritten where it stands, so its place in the stacking survives; the focus
    // is left alone in both cases.
    if (found == windows_.end())
        windows_.push_back(window);
    else
        *found = window;
}

bool SeamlessScene::remove(uint32_t id) {
    std::lock_guard lock(mutex_);
    const auto before = windows_.size();
    std::erase_if(windows_, [&](const Window& w) { return w.id == id; });
    // Focus 0 stands for no window, so a removed id is not reported as focused.
    if (focus_ == id)
        focus_ = 0;
    return windows_.size() != before;
}

bool SeamlessScene::move(uint32_t id, const QRect& rect) {
    std::lock_guard lock(mutex_);
    for (Window& w : windows_)
        if (w.id == id) {
            w.rect = rect;
            return true;
        }
    return false;
}

bool SeamlessScene::setState(uint32_t id, seamless::WindowState state) {
    std::lock_guard lock(mutex_);
    for (Window& w : windows_)
        if (w.id == id) {
            w.state = state;
            return true;
        }
    return false;
}

bool SeamlessScene::activate(uint32_t id) {
    std::lock_guard lock(mutex_);
    auto found = std::find_if(windows_.begin(), windows_.end(), [&](const Window& w) { return w.id == id; });
    if (found == windows_.end())
        return false;
    // Moves the window to the end, the top, and keeps the others in order: activating 1 in [1, 2,
    // 3] gives [2, 3, 1].
    std::rotate(found, found + 1, windows_.end());
    focus_ = id;
    return true;
}

std::vector<SeamlessScene::Window> SeamlessScene::windows() const {
    std::lock_guard lock(mutex_);
    return windows_;
}

bool SeamlessScene::find(uint32_t id, Window& out) const {
    std::lock_guard lock(mutex_);
    for (const Window& w : windows_)
        if (w.id == id) {
            out = w;
            return true;
        }
    return false;
}

uint32_t SeamlessScene::focus() const {
    std::lock_guard lock(mutex_);
    return focus_;
}

seamless::WindowUpdate SeamlessScene::describe(const Window& w) {
    seamless::WindowUpdate m;
    m.id = w.id;
    m.rect = {w.rect.x(), w.rect.y(), w.rect.width(), w.rect.height()};
    m.owner = w.owner;
    m.transient = w.transient;
    m.state = w.state;
    m.title = w.title.toStdString();
    return m;
}

seamless::Stacking SeamlessScene::stacking() const {
    std::lock_guard lock(mutex_);
    seamless::Stacking m;
    // The message lists the top window first, the reverse of windows_.
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
        m.ids.push_back(it->id);
    return m;
}

seamless::WindowIcon SeamlessScene::iconOf(uint32_t id) {
    seamless::WindowIcon icon{id, 16, 16, std::vector<uint32_t>(256, colourOf(id).rgba())};
    for (int i = 0; i < 16; ++i)
        icon.pixels[i * 16 + i] = 0xFFFFFFFF; // a diagonal, so it is not a plain square
    return icon;
}

// Takes the lock separately for the windows, the stacking and the focus. The mutex is not
// recursive, so it must not be held across these calls.
std::vector<seamless::Message> SeamlessScene::everything() const {
    std::vector<seamless::Message> all;
    for (const Window& w : windows()) {
        all.push_back(describe(w));
        all.push_back(iconOf(w.id));
    }
    all.push_back(stacking());
    all.push_back(seamless::Focus{focus()});
    return all;
}

void SeamlessScene::paint(QPainter& painter) const {
    for (const Window& w : windows()) {
        if (w.state == seamless::WindowState::Minimized)
            continue;
        const QColor colour = colourOf(w.id);
        painter.fillRect(w.rect, colour);
        // A window lower than the title bar gets a bar of its own height, so nothing is painted
        // below it.
        const QRect bar(w.rect.x(), w.rect.y(), w.rect.width(), std::min(kTitleBarHeight, w.rect.height()));
        painter.fillRect(bar, colour.darker(180));
        painter.setPen(Qt::white);
        painter.drawText(bar.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, w.title);
        // Lines across the body, so a window's pixels are not one colour.
        painter.setPen(colour.darker(130));
        // QRect's bottom() is y + height - 1: a window at y 100 has its bar end at 121 and its
        // lines at 129, 141 and so on.
        for (int y = bar.bottom() + 8; y < w.rect.bottom(); y += 12)
            painter.drawLine(w.rect.x() + 8, y, w.rect.right() - 8, y);
        painter.setPen(Qt::black);
        // drawRect's outline reaches one pixel past the rectangle's size, hence the smaller
        // rectangle.
        painter.drawRect(w.rect.adjusted(0, 0, -1, -1));
    }
}

} // namespace jem::termsrv
