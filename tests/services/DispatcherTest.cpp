/*
 * Feeds request packets to QelVCOnRead and checks the packets it writes back, which the fixture
 * captures in written(). An incoming transfer opens with a begin that announces the total, and
 * each accepted chunk is answered by a NEXT. An outgoing one is set up by PrepareTransfer and
 * pulled by the server, one NEXT per piece, until a LAST arrives. Both directions share the
 * library's one transfer stream and its counters, so a new begin or a reset ends whatever was
 * under way.
 */
#include "ServicesFixture.h"

#include <climits>
#include <cstring>

using namespace jem;
using namespace jem::test;

namespace {

// Copies exactly n bytes, zeros included, where a plain C string would stop at the first zero.
std::string dataBytes(const TSdkPacket& p, std::size_t from, std::size_t n) {
    return std::string(p.Data + from, n);
}

// Compares the range from `from` up to but not including `to`.
bool sameBytes(const TSdkPacket& a, const TSdkPacket& b, std::size_t from, std::size_t to) {
    return std::memcmp(a.Data + from, b.Data + from, to - from) == 0;
}

} // namespace

TEST_F(ServicesTest, ProbeIsAnsweredAndTheReplyKeepsTheRequestsFields) {
    const TSdkPacket request = Request(CMD_PROBE, 7, "", 0x11223344, 0x7E);
    QelVCOnRead(request);
    ASSERT_EQ(written().size(), 1u);
    const TSdkPacket& reply = written()[0];
    EXPECT_EQ(reply.Command, CMD_PROBE_REPLY);
    // Length is the reply's own value, not the 7 of the request; Offset and Reserved are echoed.
    EXPECT_EQ(reply.Length, 100);
    EXPECT_EQ(reply.Offset, 0x11223344);
    EXPECT_EQ(reply.Reserved, 0x7E);
    EXPECT_EQ(dataBytes(reply, 0, 9), "HellWorld");
    // The rest of Data must be zero, so nothing left over in memory goes out with the reply.
    EXPECT_EQ(std::string(reply.Data + 9, kSdkDataSize - 9), std::string(kSdkDataSize - 9, '\0'));
}

// The begin's Data carries the pin and its Length the total size. The acknowledgement echoes
// Length, Offset and Reserved but blanks Data, so the pin is not sent back.
TEST_F(ServicesTest, TransferBeginKeepsThePinAndAcknowledgesWithEmptyData) {
    const TSdkPacket request = Request(CMD_TRANSFER_BEGIN, 3000, "1234", 77, 0x01);
    QelVCOnRead(request);
    ASSERT_EQ(written().size(), 1u);
    const TSdkPacket& ack = written()[0];
    EXPECT_EQ(ack.Command, CMD_TRANSFER_BEGIN_ACK);
    EXPECT_EQ(ack.Length, 3000);
    EXPECT_EQ(ack.Offset, 77);
    EXPECT_EQ(ack.Reserved, 0x01);
    EXPECT_EQ(std::string(ack.Data, kSdkDataSize), std::string(kSdkDataSize, '\0'));
    EXPECT_EQ(library().keyPin(), "1234");
    EXPECT_EQ(library().transferTotal(), 3000);
}

TEST_F(ServicesTest, IncomingChunksAreAppendedAndAcknowledged) {
    QelVCOnRead(Request(CMD_TRANSFER_BEGIN, 1034, ""));
    TSdkPacket chunk = Request(CMD_TRANSFER_CHUNK, 1024);
    std::memset(chunk.Data, 'a', kSdkDataSize);
    QelVCOnRead(chunk);
    // Length decides how much of Data counts: 10 of these 13 characters are kept and "xyz" is
    // ignored. Together with the first chunk that makes the announced 1034 bytes.
    TSdkPacket alt = Request(CMD_TRANSFER_CHUNK_ALT, 10, "0123456789xyz", 5);
    QelVCOnRead(alt);
    ASSERT_EQ(written().size(), 3u);
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(written()[i].Command, CMD_TRANSFER_NEXT);
        EXPECT_EQ(std::string(written()[i].Data, kSdkDataSize), std::string(kSdkDataSize, '\0'));
    }
    EXPECT_EQ(written()[2].Offset, 5);
    EXPECT_EQ(written()[2].Length, 10);
    EXPECT_EQ(library().transferStream().bytes, std::string(1024, 'a') + "0123456789");
}

// Valid lengths run from 0 to 1024 inclusive. The cases sit just outside at -1 and 1025 and at the
// ends of the integer range, for all three commands that carry data.
TEST_F(ServicesTest, ChunksWithALengthOutsideDataAreDroppedWithoutAnswer) {
    QelVCOnRead(Request(CMD_TRANSFER_BEGIN, 2000, ""));
    written().clear();
    for (std::int32_t command : {CMD_TRANSFER_CHUNK, CMD_TRANSFER_CHUNK_ALT, CMD_TRANSFER_LAST}) {
        for (std::int32_t length : {-1, 1025, 4096, INT_MAX, INT_MIN}) {
            QelVCOnRead(Request(command, length, "abc"));
            EXPECT_TRUE(written().empty()) << command << " " << length;
            EXPECT_TRUE(library().transferStream().bytes.empty()) << command << " " << length;
        }
    }
    // An empty chunk is valid and is acknowledged too, hence two answers but only 1024 bytes.
    QelVCOnRead(Request(CMD_TRANSFER_CHUNK, 0));
    QelVCOnRead(Request(CMD_TRANSFER_CHUNK, 1024));
    EXPECT_EQ(written().size(), 2u);
    EXPECT_EQ(library().transferStream().bytes.size(), 1024u);
}

// A server that announced 16 bytes and goes on sending gets no further than those 16: the
// chunk that would pass them is dropped without an answer, and so is every later one.
TEST_F(ServicesTest, IncomingTransferStopsAtItsAnnouncedSize) {
    QelVCOnRead(Request(CMD_TRANSFER_BEGIN, 16, ""));
    QelVCOnRead(Request(CMD_TRANSFER_CHUNK, 10, "0123456789"));
    // 10 + 1024 would pass 16, so each of these is dropped whole rather than cut to fit. A dropped
    // chunk does not end the transfer: the 6 bytes that follow still fit exactly and are taken.
    for (int i = 0; i < 1000; ++i)
        QelVCOnRead(Request(CMD_TRANSFER_CHUNK, 1024));
    QelVCOnRead(Request(CMD_TRANSFER_CHUNK_ALT, 6, "abcdef"));
    EXPECT_EQ(library().transferStream().bytes, "0123456789abcdef");
    ASSERT_EQ(written().size(), 3u); // the begin's acknowledgement and two chunks'
    EXPECT_EQ(written()[2].Command, CMD_TRANSFER_NEXT);
    // The transfer is full at 16 bytes, so even a single byte more gets no answer.
    QelVCOnRead(Request(CMD_TRANSFER_CHUNK, 1, "x"));
    EXPECT_EQ(written().size(), 3u);

    // An announcement beyond the bound (or below zero) keeps no more than the bound.
    for (std::int32_t announced : {INT_MAX, -1}) {
        QelVCOnRead(Request(CMD_TRANSFER_BEGIN, announced, ""));
        const std::size_t limit = announced < 0 ? 0 : 16u * 1024 * 1024;
        // The loop sends one chunk more than fits. For INT_MAX, 16384 chunks fill the 16 MiB and
        // the next is dropped; for -1 the limit is 0 and the only chunk is dropped.
        for (std::size_t sent = 0; sent <= limit; sent += 1024)
            QelVCOnRead(Request(CMD_TRANSFER_CHUNK, 1024));
        EXPECT_EQ(library().transferStream().bytes.size(), limit) << announced;
    }
}

// The announcement carries only the length of the path; the path itself follows when the server
// asks with NEXT. "/Temp/" becomes a shared path of 2 + 8 + 1 + 1 + 1 + 4 + 1 = 18 characters.
TEST_F(ServicesTest, TempPathIsAnnouncedAndPulledAsTheSharedPath) {
    tempFolder = "/Temp/";
    const TSdkPacket request = Request(CMD_GET_TEMP_PATH, 0, "", 9, 0x33);
    QelVCOnRead(request);
    ASSERT_EQ(written().size(), 1u);
    EXPECT_EQ(written()[0].Command, CMD_TEMP_PATH_RESULT);
    EXPECT_EQ(written()[0].Length, 18);
    EXPECT_EQ(written()[0].Offset, 9);
    EXPECT_TRUE(sameBytes(written()[0], request, 0, kSdkDataSize));

    const TSdkPacket next = Request(CMD_TRANSFER_NEXT, 0, "", 1);
    QelVCOnRead(next);
    ASSERT_EQ(written().size(), 2u);
    const TSdkPacket& last = written()[1];
    EXPECT_EQ(last.Command, CMD_TRANSFER_LAST);
    EXPECT_EQ(last.Length, 18);
    EXPECT_EQ(last.Offset, 18);
    EXPECT_EQ(dataBytes(last, 0, 18), "\\\\TSCLIENT\\C\\Temp\\");
    // Only the first 18 bytes are overwritten; the remainder of Data is that of the NEXT being
    // answered.
    EXPECT_TRUE(sameBytes(last, next, 18, kSdkDataSize));
}

struct OutgoingCase {
    std::size_t size;
    // One pair for each NEXT the server sends: the bytes in that reply, then the bytes sent so far
    // including it.
    std::vector<std::pair<std::int32_t, std::int32_t>> lengthAndOffset; // per NEXT
};

// gtest finds this by argument type and uses it to name the case in failure messages instead of
// dumping raw bytes.
void PrintTo(const OutgoingCase& c, std::ostream* os) {
    *os << c.size << " bytes";
}

class OutgoingTransfer : public ServicesTest, public ::testing::WithParamInterface<OutgoingCase> {};

TEST_P(OutgoingTransfer, IsServedInChunksOf1024) {
    std::string payload;
    // Neighbouring bytes differ (1, 14, 27, ...), so lost or shifted bytes show up when the
    // received data is compared.
    for (std::size_t i = 0; i < GetParam().size; ++i)
        payload.push_back(static_cast<char>(i * 13 + 1));
    TSdkPacket announce = Request(CMD_TEMP_PATH_RESULT);
    // Turns the packet it is given into the announcement by setting its Command and Length; the
    // payload waits in the library until it is pulled.
    ASSERT_TRUE(library().PrepareTransfer(CMD_CERT_ID_RESULT, payload, announce));
    EXPECT_EQ(announce.Command, CMD_CERT_ID_RESULT);
    EXPECT_EQ(announce.Length, static_cast<std::int32_t>(payload.size()));

    std::string received;
    const auto& steps = GetParam().lengthAndOffset;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // The 555 must have no effect: the library counts its own progress and does not take the
        // position from the request.
        QelVCOnRead(Request(CMD_TRANSFER_NEXT, 0, "", 555));
        ASSERT_EQ(written().size(), i + 1);
        const TSdkPacket& reply = written()[i];
        const bool last = i + 1 == steps.size();
        EXPECT_EQ(reply.Command, last ? CMD_TRANSFER_LAST : CMD_TRANSFER_CHUNK) << i;
        EXPECT_EQ(reply.Length, steps[i].first) << i;
        EXPECT_EQ(reply.Offset, steps[i].second) << i;
        received.append(reply.Data, static_cast<std::size_t>(reply.Length));
    }
    EXPECT_EQ(received, payload);
}

// A full chunk is never marked as the last. So 2048 bytes take three replies, the third one empty,
// while 1500 end with the short piece of 476 and an empty payload is answered by LAST at once.
INSTANTIATE_TEST_SUITE_P(Sizes, OutgoingTransfer,
                         ::testing::Values(OutgoingCase{2048, {{1024, 1024}, {1024, 2048}, {0, 2048}}},
                                           OutgoingCase{1500, {{1024, 1024}, {476, 1500}}},
                                           OutgoingCase{0, {{0, 0}}}),
                         [](const auto& info) { return "Bytes" + std::to_string(info.param.size); });

// The reply is built from the request, so Data comes back as it was, but Offset is set to 0 and
// not left at 4242.
TEST_F(ServicesTest, NextWithNothingPreparedAnswersAnEmptyLast) {
    const TSdkPacket next = Request(CMD_TRANSFER_NEXT, 0, "", 4242);
    QelVCOnRead(next);
    ASSERT_EQ(written().size(), 1u);
    EXPECT_EQ(written()[0].Command, CMD_TRANSFER_LAST);
    EXPECT_EQ(written()[0].Length, 0);
    EXPECT_EQ(written()[0].Offset, 0);
    EXPECT_TRUE(sameBytes(written()[0], next, 0, kSdkDataSize));
}

TEST_F(ServicesTest, BeginFromTheServerDiscardsAnOutgoingTransfer) {
    TSdkPacket announce = Request(CMD_GET_TEMP_PATH);
    ASSERT_TRUE(library().PrepareTransfer(CMD_READ_CERT_RESULT, std::string(2048, 'x'), announce));
    // Leaves the transfer half done, with 1024 of 2048 bytes sent. After the begin below, the next
    // NEXT must get an empty LAST and not the second half.
    QelVCOnRead(Request(CMD_TRANSFER_NEXT));
    ASSERT_EQ(written().size(), 1u);
    QelVCOnRead(Request(CMD_TRANSFER_BEGIN, 0, ""));
    EXPECT_TRUE(library().transferStream().bytes.empty());
    EXPECT_EQ(library().transferSent(), 0);
    written().clear();
    QelVCOnRead(Request(CMD_TRANSFER_NEXT));
    ASSERT_EQ(written().size(), 1u);
    EXPECT_EQ(written()[0].Command, CMD_TRANSFER_LAST);
    EXPECT_EQ(written()[0].Length, 0);
}

TEST_F(ServicesTest, ResetAndUnknownCommandsAreNotAnswered) {
    TSdkPacket announce = Request(CMD_GET_TEMP_PATH);
    ASSERT_TRUE(library().PrepareTransfer(CMD_READ_CERT_RESULT, "abc", announce));
    QelVCOnRead(Request(CMD_TRANSFER_RESET));
    EXPECT_TRUE(library().transferStream().bytes.empty());
    EXPECT_EQ(library().transferTotal(), 0);
    // Among the unknown codes are some the client itself sends as replies. They are ignored when
    // they arrive, which keeps two ends from answering each other's answers.
    for (std::int32_t code : {0, 0x1010, CMD_PROBE_REPLY, CMD_PIN_RESULT, -1})
        QelVCOnRead(Request(code));
    EXPECT_TRUE(written().empty());
}

TEST_F(ServicesTest, NothingIsWrittenBeforeLoadOrAfterUnload) {
    // Takes the write callback away while requests still arrive; they must be handled without one.
    unloadDllCSock();
    QelVCOnRead(Request(CMD_PROBE));
    QelVCOnRead(Request(CMD_TRANSFER_NEXT));
    QelVCOnRead(Request(CMD_GET_TEMP_PATH));
    EXPECT_TRUE(written().empty());
    LoadCSocket(&CapturePacket);
    QelVCOnRead(Request(CMD_PROBE));
    // Exactly one packet: the three requests from before were not stored up and answered on
    // loading.
    EXPECT_EQ(written().size(), 1u);
}
