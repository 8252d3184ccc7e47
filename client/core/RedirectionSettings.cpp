#include "RedirectionSettings.h"

#include "FarmSettings.h"
#include "IniFile.h"

namespace jem {

bool ClipboardRedirectionOn() {
    return ClipboardRedirectionOn(SettingsFilePath());
}

bool ClipboardRedirectionOn(const std::filesystem::path& settingsFile) {
    return IniFile::load(settingsFile).readBool("Redirection", "Clipboard", true);
}

} // namespace jem
