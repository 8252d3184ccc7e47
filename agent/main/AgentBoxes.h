#pragma once

#include "SessionManger.h"

#include <string>

class QWidget;

namespace jem {

class MessageBoxes;
class TLanguageStyle;

// The agent's boxes for failures whose cause is known, so each reads the same wherever it
// happens (a double click, a shortcut, a request of another process).

// "QelAgentConnF" with a second line that says why, when that is known.
void ShowLaunchFailure(MessageBoxes& messages, const TLanguageStyle& language, QWidget* parent,
                       const LaunchFailure& why);
// A download the catalogue named that no handler could open (no web browser): its address,
// so the user can open it another way.
void ShowDownloadNotOpened(MessageBoxes& messages, const TLanguageStyle& language, QWidget* parent,
                           const std::string& address);

} // namespace jem
