#pragma once

// Where the suite's local sockets live and how they are named.
#include "IPCWire.h"

#include <string>
#include <vector>

namespace jem::ipc {

// The per-user socket folder: $XDG_RUNTIME_DIR/jem, or, when XDG_RUNTIME_DIR is unset, empty
// or not absolute, PrivateTempFolder("jem-<uid>") (another user's folder of that name is
// passed over). Created with mode 0700; a folder that exists is used only when it is a real
// folder (not a link) of this user that gives group and others no rights. Empty on failure,
// with the reason in `error`.
std::string IPCSocketFolder(std::string* error = nullptr);

std::string HexText(const std::uint8_t* data, std::size_t size);

// Server sockets of one session begin "ipc-" and the first 24 hex digits of its digest
// (never the session name: it holds credentials). The full digest is checked on connect.
std::string IPCServerSocketPrefix(const SessionDigest& digest);
// The client's request sockets: "req-".
inline const char* ClientRequestSocketPrefix() {
    return "req-";
}

// prefix + 16 hex digits of the system-wide monotonic clock in ns + "-" pid + "-" sequence,
// so that names sort in creation order and never repeat.
std::string NewSocketName(const std::string& prefix);

// Names in `folder` that begin with `prefix`, oldest first.
std::vector<std::string> ListSockets(const std::string& folder, const std::string& prefix);

} // namespace jem::ipc
