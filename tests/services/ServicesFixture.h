#pragma once

#include "CMain.h"
#include "QelCSocket.h"
#include "RecordingMessageBoxes.h"
#include "RecordingOpener.h"
#include "ServicePlatform.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace jem::test {

// The desktop seen by the services library in tests: opened targets, a drive table of
// C = "/" and D = "/media/d", and a temporary folder chosen by the test.
// Every packet the library writes, in order.
inline std::vector<TSdkPacket>& WrittenPackets() {
    static std::vector<TSdkPacket> packets;
    return packets;
}

inline void CapturePacket(TSdkPacket packet) {
    WrittenPackets().push_back(packet);
}

// A request as the server sends it; Data carries a pattern so tests see which bytes a
// reply keeps.
inline TSdkPacket Request(std::int32_t command, std::int32_t length = 0, const std::string& text = {},
                          std::int32_t offset = 0x01020304, std::uint8_t reserved = 0x5A) {
    TSdkPacket p{};
    SetSdkSignature(p);
    p.Reserved = reserved;
    p.Command = command;
    p.Length = length;
    p.Offset = offset;
    for (std::size_t i = 0; i < kSdkDataSize; ++i)
        p.Data[i] = static_cast<char>(0x80 | (i % 97));
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(text.size(), kSdkDataSize)),
              p.Data);
    if (text.size() < kSdkDataSize)
        p.Data[text.size()] = 0;
    return p;
}

class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        RestoreDesktopServicePlatform();
        ServicePlatform& platform = ServicesPlatform();
        platform.messageBoxes = &boxes;
        platform.opener = &opener;
        platform.tempFolder = [this] { return tempFolder; };
        platform.driveTable = [] {
            return DriveTable({{'C', "/", "ext4", "/dev/sda1", DriveType::Fixed},
                               {'D', "/media/d", "vfat", "/dev/sdb1", DriveType::Removable}});
        };
        WrittenPackets().clear();
        LoadCSocket(&CapturePacket);
    }

    void TearDown() override {
        unloadDllCSock();
        RestoreDesktopServicePlatform();
    }

    std::vector<TSdkPacket>& written() { return WrittenPackets(); }
    TServiceLibrary& library() { return ServiceLibrary(); }

    RecordingMessageBoxes boxes;
    RecordingOpener opener;
    std::string tempFolder = "/tmp/";
};

} // namespace jem::test
