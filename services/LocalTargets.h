#pragma once

#include <string>
#include <string_view>

namespace jem {

// What a server's request may make this computer open or print. The server names the target,
// so it is checked before the desktop sees it: only web pages and existing regular files,
// never a type that runs code when opened.

// The target a request names, or why it is refused (then `target` is empty).
struct LocalTarget {
    std::string target;
    std::string refusal;
    explicit operator bool() const { return !target.empty(); }
};

// An open request's text: an http or https address as it is; a local file as its absolute
// real path (it begins with "/", so the opener cannot take it for an option). Refused: other
// address schemes (file:, smb:, ...), relative and server-side ("\\TSCLIENT\...", "C:\...")
// names, anything that is not an existing regular file, and the types a browser will not open
// from a download: programs, scripts, desktop entries and installers.
LocalTarget CheckOpenRequest(std::string_view text);
// The same for a local path (the file behind a "\\TSCLIENT" path): no addresses.
LocalTarget CheckLocalDocument(const std::string& path);

// A document to print: an existing regular file, by its real path, inside `folder` (the
// session's transfer folder, where the server itself puts what it prints). Everything else the
// user has on this computer stays out of the server's reach.
LocalTarget CheckPrintDocument(const std::string& path, const std::string& folder);

// A document the user chose to print: an existing regular file, by its real path.
LocalTarget CheckPrintableFile(const std::string& path);

// True for the types a request must never open (by name or by content).
bool IsRunnableType(const std::string& path);

} // namespace jem
