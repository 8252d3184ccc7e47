#pragma once

#include <string>

namespace jem {

class TLanguageStyle;

// The bar's session text: GetText("QelConnServer") applied (FormatText of LanguageFormat.h)
// to the server name, "SSL 128Bit" and GetText("LogoffState") after the log-off,
// GetText("ConnectedState") before it. All three are texts, so a "%d" in the format stays.
std::string SessionBarText(const TLanguageStyle& style, const std::string& serverName, bool loggedOff);
// The same with the state text of `stateKey` ("ConnectedState", "LogoffState", "ReconnectingState").
std::string SessionBarText(const TLanguageStyle& style, const std::string& serverName, const char* stateKey);

} // namespace jem
