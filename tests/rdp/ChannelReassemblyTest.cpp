#include "ChannelReassembly.h"
#include "FreeRdpCompat.h"

#include <gtest/gtest.h>

using jem::rdp::ChannelReassembly;

namespace {
constexpr std::uint32_t kFirst = CHANNEL_FLAG_FIRST;
constexpr std::uint32_t kLast = CHANNEL_FLAG_LAST;
} // namespace

TEST(ChannelReassembly, ChunksBecomeOneMessage) {
    ChannelReassembly reassembly;
    EXPECT_FALSE(reassembly.add("Wi4H", 4, 10, kFirst));
    EXPECT_FALSE(reassembly.add("AAEA", 4, 10, 0));
    const auto message = reassembly.add("AA", 2, 10, kLast);
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, QByteArray("Wi4HAAEAAA"));
    EXPECT_EQ(*reassembly.add("x", 1, 1, kFirst | kLast), QByteArray("x"));
    EXPECT_EQ(reassembly.takeDropped(), 0);
}

// A server may announce up to 4 GiB in a chunk's header: nothing of it is reserved, and the
// message's other chunks are dropped with it.
TEST(ChannelReassembly, AnnouncedSizeAboveTheBoundReservesNothingAndDropsTheMessage) {
    ChannelReassembly reassembly;
    EXPECT_FALSE(reassembly.add("abcd", 4, 0xFFFFFFFFu, kFirst));
    EXPECT_LT(reassembly.capacity(), 1024);
    EXPECT_FALSE(reassembly.add("efgh", 4, 0xFFFFFFFFu, 0));
    EXPECT_FALSE(reassembly.add("ijkl", 4, 0xFFFFFFFFu, kLast));
    EXPECT_EQ(reassembly.takeDropped(), 1);
    EXPECT_EQ(*reassembly.add("ok", 2, 2, kFirst | kLast), QByteArray("ok")); // the next one arrives
}

TEST(ChannelReassembly, ChunksBeyondTheAnnouncedSizeDropTheMessage) {
    ChannelReassembly reassembly(64);
    EXPECT_FALSE(reassembly.add("12345678", 8, 12, kFirst));
    EXPECT_FALSE(reassembly.add("12345678", 8, 12, kLast)); // 16 of an announced 12
    EXPECT_EQ(reassembly.takeDropped(), 1);
    EXPECT_FALSE(reassembly.add("1234", 4, 100, kFirst)); // above this bound of 64
    EXPECT_FALSE(reassembly.add("1234", 4, 4, kLast));    // no first: the rest of a dropped one
    EXPECT_EQ(reassembly.takeDropped(), 1);
    EXPECT_EQ(reassembly.capacity(), 0);
}
