#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace jem {

// Built-in texts of the machine identity, used when the machine does not answer.
inline constexpr const char* kFallbackMACAddress = "02004A454D01"; // 12 upper-case hex digits
inline constexpr const char* kFallbackDiskSerial = "JEMDISK0";     // 8 letters and digits
inline constexpr const char* kFallbackCPUIDText = "0000000000";    // 10 decimal digits

// Adapter address of the n-th non-loopback network interface that has a 6-byte hardware
// address, counted in interface index order: 12 upper-case hex digits. Empty when there is
// no such interface or the interfaces cannot be listed (the query merely fails); the
// fallback only when an error is raised on the way.
std::string GetMACAddress(int adapterNumber);

// Serial text of the first disk from the plug-in libHardWare.so (GetDiskSerial), loaded
// from the plug-in folders, then through the normal library search; the fallback when it
// cannot be loaded or gives nothing.
std::string GetDiskSerialText();
// The same with explicit folders; `systemSearch` false skips the normal library search.
std::string GetDiskSerialText(const std::vector<std::string>& folders, bool systemSearch);

// EDX of CPUID function 1 as a signed decimal number; the fallback without CPUID.
std::string GetCPUIDText();

// The pieces, for tests.
struct NetworkInterface {
    unsigned index = 0;
    bool loopback = false;
    std::vector<uint8_t> address; // hardware address; only 6-byte ones count
};
std::string FormatMACAddress(const std::vector<uint8_t>& address);
std::string SelectMACAddress(std::vector<NetworkInterface> interfaces, int adapterNumber);
// The interfaces of this machine (getifaddrs); false when they cannot be listed.
[[nodiscard]] bool ListNetworkInterfaces(std::vector<NetworkInterface>& interfaces);
// GetMACAddress with the listing given.
std::string GetMACAddress(int adapterNumber, const std::function<bool(std::vector<NetworkInterface>&)>& list);
std::string FormatCPUIDWord(uint32_t edx);

} // namespace jem
