#include "unitCommon.h"

#include <gtest/gtest.h>

#include <cstring>

namespace jem {
namespace {

TEST(LaunchRecord, CountedTextCutsAndClamps) {
    TextField<5> field;
    field.assign("abcdefgh");
    EXPECT_EQ(field.length, 5);
    EXPECT_EQ(field.str(), "abcde");
    field = "xy";
    EXPECT_EQ(field.str(), "xy");
    EXPECT_EQ(field.chars[2], '\0'); // the old tail is cleared
    field.assign(std::string("a\0b", 3));
    EXPECT_EQ(field.str(), std::string("a\0b", 3));
    field.length = 200; // damaged record
    EXPECT_EQ(field.str().size(), 5u);
}

TEST(LaunchRecord, FreshRecordsAreZeroAndFieldsSitAtTheirOffsets) {
    TLaunchDescriptor client;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&client);
    for (size_t i = 0; i < sizeof client; ++i)
        ASSERT_EQ(bytes[i], 0) << i;

    client.Session.ServerPort = 0x01020304;
    client.Session.ShareSession = true;
    client.Session.App_id = "APP7";
    client.Farm.FarmName = "farm";
    EXPECT_EQ(bytes[2623], 0x04); // little-endian whatever the host
    EXPECT_EQ(bytes[2626], 0x01);
    EXPECT_EQ(bytes[2311], 1);
    EXPECT_EQ(bytes[3095], 4);
    EXPECT_EQ(std::memcmp(bytes + 3096, "APP7", 4), 0);
    EXPECT_EQ(bytes[0], 4);

    TAgentLaunchDescriptor agent;
    agent.Session.ServerPort = -2;
    const auto* agentBytes = reinterpret_cast<const unsigned char*>(&agent);
    EXPECT_EQ(agentBytes[2367], 0xFE);
    EXPECT_EQ(agentBytes[2370], 0xFF);
    EXPECT_EQ(agent.Session.ServerPort, -2);

    // The farm part is one block in both forms: it copies across as a whole.
    std::memcpy(&agent.Farm, &client.Farm, sizeof(TFarmBlock));
    EXPECT_EQ(agent.Farm.FarmName.str(), "farm");
}

TEST(LaunchRecord, IntegrityValue) {
    struct Case {
        std::string sessionTtl, crc, decoded;
        bool match;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "", true},
        {"", "D41D8CD98F00B204E9800998ECF8427E", "", false}, // compared case-sensitively
        {"616263", "900150983cd24fb0d6963f7d28e17f72", "abc", true},
        {"616263", "900150983cd24fb0d6963f7d28e17f7", "abc", false},
        {"616263", "", "abc", false},
    };
    for (const auto& c : cases) {
        TLaunchDescriptor d;
        d.Farm.SessionTTL = c.sessionTtl;
        d.Farm.CRC = c.crc;
        EXPECT_EQ(VerifyIntegrityValue(d), c.match) << c.sessionTtl << " " << c.crc;
        EXPECT_EQ(d.Farm.SessionTTL.str(), c.decoded);
    }
}

TEST(LaunchRecord, ShareKeyTrimsEveryPart) {
    TAgentLaunchDescriptor d;
    d.Session.ServerHost = " 10.0.0.5\t";
    d.Session.ServerPort = 3389;
    d.Session.Login_domain = "\x01"
                             "444F4D\r";
    d.Session.Login_User = "55534552 ";
    d.Session.Login_PassWord = " 50";
    d.Session.App_id = "APP1";
    EXPECT_EQ(MakeShareKey(d), "10.0.0.5|3389|444F4D|55534552|50");
    TLaunchDescriptor client;
    std::memcpy(&client.Session, &d.Session, sizeof(TSessionBlock));
    client.Session.App_id = "APP2";
    EXPECT_EQ(MakeShareKey(client), MakeShareKey(d));
}

} // namespace
} // namespace jem
