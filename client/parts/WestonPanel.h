#pragma once

// Where weston's desktop shell keeps its panel. Weston tells no client its work area (no
// _NET_WORKAREA for X11 programs, nothing in Wayland), so a program that must stay clear of the
// panel reads what the compositor itself reads: its command line, its environment and its
// configuration file "weston.ini" ([core] shell, [shell] panel-position).
#include <QRect>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace jem {

enum class PanelEdge { None, Top, Bottom, Left, Right };

// How the compositor was started: its arguments (argv[0] first) and its environment.
struct CompositorStart {
    std::vector<std::string> args;
    std::map<std::string, std::string> environment;
};

// The desktop shell's panel is this thick, in the output's logical pixels.
constexpr int kWestonPanelSize = 32;

// The configuration file weston reads, as weston looks for it: "--config=<file>" or "-c <file>"
// (default "weston.ini"); a name with a "/" in front is taken as it is, any other is looked for
// in $XDG_CONFIG_HOME, $HOME/.config and each "<$XDG_CONFIG_DIRS entry>/weston" (default
// /etc/xdg). Nothing with "--no-config", or when `exists` finds no candidate.
std::optional<std::filesystem::path>
WestonConfigFile(const CompositorStart& start,
                 const std::function<bool(const std::filesystem::path&)>& exists);

// The panel's edge for a weston started as `start` with the configuration `config` (empty when
// it has none): only the desktop shell has a panel; "panel-position" is top unless set.
PanelEdge WestonPanelEdge(const CompositorStart& start, const std::string& config);

// `screen` without the panel's strip along `edge`.
QRect WorkAreaBesidePanel(const QRect& screen, PanelEdge edge, int thickness = kWestonPanelSize);

// The start of the Wayland compositor this program's session talks to (WAYLAND_DISPLAY), found
// through the peer of its socket; only a weston of the same user counts.
std::optional<CompositorStart> RunningWeston();

} // namespace jem
