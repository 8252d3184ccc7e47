// A stand-in disk-serial plug-in with a known answer.
#include "HardWareApi.h"

extern "C" __attribute__((visibility("default"))) int GetDiskSerial(DiskSerialRecord* record, int drive) {
    *record = DiskSerialRecord{};
    if (drive == 0)
        record->serial = "FIXTURE-SERIAL-42";
    return 0;
}
