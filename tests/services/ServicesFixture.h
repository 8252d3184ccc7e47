#pragma once

#include "CMain.h"
#include "QelCSocket.h"
#include "RecordingMessageBoxes.h"
#include "RecordingOpener.h"
#include "ServicePlatform.h"
#include "TempDir.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace jem::test {

// The desktop seen by the services library in tests: opened targets, shared drives
// C = "/" and D = "/media/d", a temporary folder chosen by the test, a transfer folder of the
// test's own and the notices shown.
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
        platform.transferFolder = [this] {
            return transferFolderShared ? transfer.path().string() : std::string();
        };
        platform.notify = [this](const QString& text) { notices.push_back(text); };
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
    TempDir transfer;
    bool transferFolderShared = true;
    std::vector<QString> notices;
};

} // namespace jem::test
