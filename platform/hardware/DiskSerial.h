#pragma once

#include <filesystem>
#include <string>

namespace jem {

// Serial number of the first disk, below a root folder ("/" on a running system, a fixture
// folder in tests): the first whole disk of /sys/block (loop, RAM, optical, device-mapper
// and other virtual devices left out, names in order), its device/serial or SCSI unit
// serial page; else the serial part of its /dev/disk/by-id name; last the machine's
// /sys/class/dmi/id serials. Empty when none is found.
std::string FindFirstDiskSerial(const std::filesystem::path& root = "/");

} // namespace jem
