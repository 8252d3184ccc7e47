#pragma once

// Call contract of the disk-serial plug-in libHardWare.so, shared by the plug-in and its
// callers. GetDiskSerial fills a 32-byte record whose first field points to the
// zero-terminated serial text (valid until the library is unloaded); a null pointer means
// no serial was found. The drive number is 0 for the first disk.
#include <cstddef>

extern "C" {

struct DiskSerialRecord {
    const char* serial;
    unsigned char reserved[32 - sizeof(const char*)];
};
static_assert(sizeof(DiskSerialRecord) == 32);

typedef int (*GetDiskSerialFunction)(DiskSerialRecord* record, int drive);
}
