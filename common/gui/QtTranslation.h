#pragma once

namespace jem {

class TLanguageStyle;

// Puts the toolkit's own texts (message-box buttons, standard dialogs) into the language of
// the program's language file, so a Chinese box does not offer English buttons. Installed
// on the running application once; a later call replaces the earlier translation. True when
// a translation was loaded (none is needed for English).
bool InstallQtTranslation(const TLanguageStyle& language);

} // namespace jem
