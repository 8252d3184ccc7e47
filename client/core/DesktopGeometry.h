#pragma once

#include <QPoint>
#include <QRect>
#include <optional>

namespace jem {

// Edges of the screen a taskbar can sit at, numbered as the shell reports them.
enum class TaskbarEdge { Left = 0, Top = 1, Right = 2, Bottom = 3 };

// Where the desktop's taskbar and its notification area are.
struct TrayArea {
    TaskbarEdge edge;
    QRect rect; // the notification area, in screen coordinates
};

// The desktop as the client sees it: the rectangles the window modes and the shell's
// questions need. A test double stands in for the real screens.
class DesktopGeometry {
public:
    virtual ~DesktopGeometry() = default;
    virtual QRect virtualDesktop() const = 0; // spans every monitor
    virtual QRect primaryScreen() const = 0;
    virtual QRect workArea() const = 0; // the primary screen without docked bars
    // Nothing when the taskbar's edge or the notification area cannot be found.
    virtual std::optional<TrayArea> trayArea() const = 0;
    // Device pixels per logical pixel of the primary screen: the rectangles above are logical,
    // the full-screen session's pixels (what its shell is told) are device pixels.
    virtual double devicePixelRatio() const { return 1.0; }
};

// The edge the work area leaves free for a taskbar; nothing when it covers the screen.
std::optional<TaskbarEdge> TaskbarEdgeOf(const QRect& screen, const QRect& workArea);

// The point the remote shell places its own notifications at, by the taskbar's edge.
QPoint TrayPositionFor(const TrayArea& tray);

// The position sent to the shell; when the tray is not found, the bottom rule applied to the
// work area's bottom right corner, where a taskbar's notification area usually sits.
QPoint TrayPosition(const DesktopGeometry& desktop);

} // namespace jem
