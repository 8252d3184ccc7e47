/*
 * Mutes WinPR's root logger, through which FreeRDP logs; an empty WLOG_LEVEL counts as unset.
 */
#include "EngineLog.h"

#include <cstdlib>
#include <winpr/wlog.h>

namespace jem {

void QuietEngineLogUnlessAsked() {
    const char* asked = std::getenv("WLOG_LEVEL");
    if (asked && *asked)
        return;
    WLog_SetLogLevel(WLog_GetRoot(), WLOG_OFF);
}

} // namespace jem
