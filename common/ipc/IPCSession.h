#pragma once

#include "IPCWire.h"

#include <QString>

namespace jem::ipc {

// The session number: SessionDigestOfName of the name in UTF-8 (SessionHandOver.h), as the
// launch stage's sender makes it; the name itself (the share key) is never written anywhere.
SessionDigest IPCSessionDigest(const QString& sessionName);

// A handle for a newly opened component: process id high, a per-process sequence low.
// Unique among the live processes of the machine and never 0, like a window handle.
quint64 NewIPCHandle();

// The socket folder, with the reason logged when it cannot be used.
std::string UsableSocketFolder();

} // namespace jem::ipc
