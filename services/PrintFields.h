#pragma once

#include <string>
#include <vector>

namespace jem {

// Splits the text of a print request into its fields: "|", CR and LF separate; separators at
// the start of a field are skipped, so empty fields vanish; a part in single or double quotes
// is not split and keeps its quotes.
std::vector<std::string> SplitPrintFields(const std::string& text);

} // namespace jem
