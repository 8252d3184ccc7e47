#pragma once

#include "DesktopOpener.h"

#include <string>
#include <vector>

namespace jem::test {

// Stands in for the desktop: remembers what would have been opened and answers as told.
class RecordingOpener : public DesktopOpener {
public:
    std::vector<std::string> opened;
    bool succeed = true;
    bool open(const std::string& target) override {
        opened.push_back(target);
        return succeed;
    }
};

} // namespace jem::test
