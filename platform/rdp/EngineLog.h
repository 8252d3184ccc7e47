#pragma once

namespace jem {

// FreeRDP writes its own messages to standard output and error. A program a user starts from
// the menu stays quiet: unless WLOG_LEVEL asks for them, those messages are switched off.
// Call before the first connection.
void QuietEngineLogUnlessAsked();

} // namespace jem
