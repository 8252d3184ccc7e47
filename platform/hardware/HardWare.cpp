// The disk-serial plug-in: exports GetDiskSerial with the call contract of HardWareApi.h.
#include "DiskSerial.h"
#include "HardWareApi.h"

#include <string>

namespace {

// Kept for the record's pointer; callers copy the text before they unload the library.
thread_local std::string lastSerial;

} // namespace

extern "C" __attribute__((visibility("default"))) int GetDiskSerial(DiskSerialRecord* record, int drive) {
    if (record == nullptr)
        return -1;
    *record = DiskSerialRecord{};
    if (drive != 0)
        return -1;
    try {
        lastSerial = jem::FindFirstDiskSerial("/");
    } catch (...) {
        lastSerial.clear();
    }
    if (lastSerial.empty())
        return -1;
    record->serial = lastSerial.c_str();
    return 0;
}
