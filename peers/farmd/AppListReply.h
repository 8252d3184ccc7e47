#pragma once

#include "CatalogueDirectory.h"

#include <string>

namespace jem::farmd {

// The list command's reply after its "RESULT" section: "dirList" with "DIR0" for the top
// level, one section per folder, one application-list section per folder and one section
// per application (written once, however many folders hold it).
std::string WriteAppListReply(const Catalogue& catalogue, const Account& account);

} // namespace jem::farmd
