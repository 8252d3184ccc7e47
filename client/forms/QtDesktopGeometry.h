#pragma once

#include "DesktopGeometry.h"

namespace jem {

// The desktop through Qt's screens; the notification area from the X11 system-tray
// selection owner (_NET_SYSTEM_TRAY_S<screen>). Elsewhere the tray is not found.
class QtDesktopGeometry : public DesktopGeometry {
public:
    QRect virtualDesktop() const override;
    QRect primaryScreen() const override;
    QRect workArea() const override;
    std::optional<TrayArea> trayArea() const override;
    double devicePixelRatio() const override;
};

} // namespace jem
