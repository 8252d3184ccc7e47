/*
 * Runs the shell channel's handler without a remote session: event texts go in through
 * ShellChannelReceive, and both the records it sends and the events it raises land in one list,
 * gLog, so a test can check their order. The fixture registers a fake sender first and gets the
 * receiver back through slot. Sent records are Base64 text, which the tests decode to read 16-bit
 * fields at fixed offsets. The tests without the fixture check the encoders and the tray position
 * rules directly.
 */
#include "ShellChannel.h"
#include "ClientFakes.h"
#include "Encoding.h"
#include "SessionEventCodes.h"

#include <gtest/gtest.h>

namespace jem::test {
namespace {

// What the shell handler sent and raised, in order.
QStringList gLog;

// Stands in for the channel's send procedure; returning true reports success to the handler.
bool recordSend(const char16_t* channel, const char16_t* data) {
    gLog << "send " + QString::fromUtf16(channel) + " " + QString::fromUtf16(data);
    return true;
}

// Drops "send" and the channel name, then decodes the rest. Base64 text holds no spaces, so the
// third field runs to the end, line breaks included.
std::string commandBytes(const QString& logLine) {
    return Base64DecodeText(logLine.section(' ', 2).toStdString());
}

// Reads a little-endian value. The uint8_t casts stop sign extension: 1000 is stored as E8 03, and
// a signed E8 would fill the high byte with ones and give -24.
int16_t field16(const std::string& bytes, size_t offset) {
    return static_cast<int16_t>(static_cast<uint8_t>(bytes[offset]) | static_cast<uint8_t>(bytes[offset + 1])
                                                                          << 8);
}

std::string eventText(uint16_t code, int32_t parameter = 0) {
    return EncodeShellEvent({code, parameter});
}

// The shell's mode callback reads the member at the time of the call, so a test can change mode
// after construction.
class ShellChannel : public ::testing::Test {
protected:
    ShellChannel() {
        // gLog is global and outlives a test, so entries of an earlier one must go.
        gLog.clear();
        desktop.work = QRect(0, 0, 1920, 1040);
        desktop.tray = TrayArea{TaskbarEdge::Bottom, QRect(1100, 770, 150, 30)};
        shell.Register(&recordSend, &slot);
    }
    void receive(const std::string& text) { ShellChannelReceive(nullptr, u"CSML", text.c_str()); }

    FakeDesktop desktop;
    int mode = 0;
    TShellChannel shell{desktop, [this] { return mode; },
                        [](uint16_t code, int32_t p) {
                            gLog << QString("event 0x%1 %2").arg(code, 4, 16, QChar('0')).arg(p);
                        }};
    TChannelReceiveProc slot = nullptr;
};

TEST(ShellRecords, EventAndLogOffRecordsHaveTheirExactTexts) {
    EXPECT_EQ(eventText(0x1000), "Wi4HABAAAAAAAAAAAA==");
    const std::string logoff = EncodeShellCommand(TShellCommandRecord(kShellLogOff));
    EXPECT_EQ(logoff.size(), 368u);
    EXPECT_EQ(logoff.substr(0, 8), "Wi4HCAAA");
    // 269 bytes make 360 Base64 characters: four lines of 76 with a line break after them, and a
    // last line of 56 without one, 368 in all.
    for (size_t line = 0; line < 4; ++line)
        EXPECT_EQ(logoff.substr(line * 78 + 76, 2), "\r\n") << line;
    EXPECT_EQ(logoff.size() - 4 * 78, 56u);
    EXPECT_EQ(logoff.find('\n', 4 * 78), std::string::npos);
}

TEST_F(ShellChannel, RegistrationStoresTheReceiverAndItRaisesEvents) {
    ASSERT_EQ(slot, &ShellChannelReceive);
    receive(eventText(0x1000, 4));
    receive(eventText(0x2000, 0));
    receive(eventText(0x8000, 0));
    receive(eventText(0x3000, 0));
    EXPECT_EQ(gLog, (QStringList{"event 0x1000 4", "event 0x2000 0", "event 0x8000 0", "event 0x3000 0"}));
}

TEST_F(ShellChannel, WrongLengthsAndOtherChannelsAreIgnored) {
    mode = 3;
    // An event record has 13 bytes; these miss by one on either side. The explicit lengths keep
    // the zero bytes in the string.
    const std::string twelve = Base64EncodeText(std::string("\x5A\x2E\x07\x01\x08\0\0\0\0\0\0\0", 12));
    const std::string fourteen = Base64EncodeText(std::string("\x5A\x2E\x07\x01\x08\0\0\0\0\0\0\0\0\0", 14));
    receive(twelve);
    receive(fourteen);
    // A well-formed event, refused because the channel's name is compared with case.
    ShellChannelReceive(nullptr, u"csml", eventText(0x0801).c_str());
    EXPECT_TRUE(gLog.isEmpty());
}

TEST_F(ShellChannel, ShellStartedInSeamlessModeAnswersTrayThenWorkAreaThenRaises) {
    mode = 3;
    receive(eventText(0x0801));
    ASSERT_EQ(gLog.size(), 3);
    const std::string tray = commandBytes(gLog[0]);
    ASSERT_EQ(tray.size(), 269u);
    EXPECT_EQ(field16(tray, 3), 0x0002);
    EXPECT_EQ(field16(tray, 265), 1000); // tray left 1100 - 100
    EXPECT_EQ(field16(tray, 267), 765);  // tray top 770 - 5
    const std::string work = commandBytes(gLog[1]);
    EXPECT_EQ(field16(work, 3), 0x0400);
    EXPECT_EQ(field16(work, 261), 0);
    EXPECT_EQ(field16(work, 263), 0);
    EXPECT_EQ(field16(work, 265), 1920);
    EXPECT_EQ(field16(work, 267), 1040);
    EXPECT_EQ(gLog[2], "event 0x4001 0");
}

TEST_F(ShellChannel, ShellStartedInWindowModeOnlyRaises) {
    receive(eventText(0x0800));
    EXPECT_EQ(gLog, QStringList{"event 0x4001 0"});
}

TEST_F(ShellChannel, TrayQuestionWithACodeAnswersButRaisesNothing) {
    // Modes 1 and 3 get one tray record and no event; mode 0 gets no answer.
    for (int m : {1, 3, 0}) {
        gLog.clear();
        mode = m;
        receive(eventText(0x1001));
        EXPECT_EQ(gLog.size(), m == 0 ? 0 : 1) << m;
        if (!gLog.isEmpty()) {
            EXPECT_EQ(field16(commandBytes(gLog[0]), 3), 0x0002);
        }
    }
}

TEST_F(ShellChannel, StartApplicationTextIsCutTo255Characters) {
    static_cast<void>(shell.SendShellText(std::string(300, 'x'), kShellStartApplication));
    ASSERT_EQ(gLog.size(), 1);
    EXPECT_TRUE(gLog[0].startsWith("send CSML Wi4HBAB4"));
    const std::string bytes = commandBytes(gLog[0]);
    // The text field is the 256 bytes from offset 5, so 255 characters leave byte 260 for the
    // terminating zero.
    EXPECT_EQ(bytes.substr(5, 255), std::string(255, 'x'));
    EXPECT_EQ(bytes[260], '\0');
}

TEST_F(ShellChannel, NothingRegisteredSendsNothingAndSucceeds) {
    // Register is not called on this object, so it has no sender, though the fixture's own shell
    // has one.
    TShellChannel unregistered{desktop, [] { return 0; }, [](uint16_t, int32_t) {}};
    EXPECT_EQ(unregistered.SendShellRecord(TShellCommandRecord(kShellLogOff)), 0);
    EXPECT_TRUE(gLog.isEmpty());
}

TEST(TrayPosition, EachTaskbarEdgeHasItsRule) {
    const QRect tray(1100, 770, 150, 30);
    // Bottom moves 100 left and 5 up from the tray's corner.
    EXPECT_EQ(TrayPositionFor({TaskbarEdge::Bottom, tray}), QPoint(1000, 765));
    EXPECT_EQ(TrayPositionFor({TaskbarEdge::Left, tray}), QPoint(10, 770));
    EXPECT_EQ(TrayPositionFor({TaskbarEdge::Top, tray}), QPoint(1000, 10));
    EXPECT_EQ(TrayPositionFor({TaskbarEdge::Right, tray}), QPoint(1000, 770));

    const QRect screen(0, 0, 1920, 1080);
    // The edge is the side where the work area falls short of the screen: here 40 rows are missing
    // at the bottom. With nothing missing there is no edge.
    EXPECT_EQ(TaskbarEdgeOf(screen, QRect(0, 0, 1920, 1040)), TaskbarEdge::Bottom);
    EXPECT_EQ(TaskbarEdgeOf(screen, QRect(0, 40, 1920, 1040)), TaskbarEdge::Top);
    EXPECT_EQ(TaskbarEdgeOf(screen, QRect(60, 0, 1860, 1080)), TaskbarEdge::Left);
    EXPECT_EQ(TaskbarEdgeOf(screen, QRect(0, 0, 1860, 1080)), TaskbarEdge::Right);
    EXPECT_FALSE(TaskbarEdgeOf(screen, screen));

    FakeDesktop noTray; // undetermined: still a position near the work area's corner
    EXPECT_EQ(TrayPosition(noTray), QPoint(1820, 1035));
}

} // namespace
} // namespace jem::test
