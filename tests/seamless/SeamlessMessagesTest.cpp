// The seamless partner's messages: every type survives its own encoding, and the decoder keeps
// its promises about versions, unknown types, malformed records and bounds.
#include "Encoding.h"
#include "SeamlessMessages.h"

#include <gtest/gtest.h>

namespace jem::seamless {
namespace {

// Takes ints because bytes such as 0xEE don't fit a signed char, and a braced list of chars would
// refuse them as narrowing; each is cast one by one instead.
std::string record(std::initializer_list<int> bytes) {
    std::string r;
    for (int b : bytes)
        r += static_cast<char>(b);
    return r;
}

// The values are picked to show encoding mistakes: an id of four different bytes gives away a
// wrong byte order, x is negative, and the title has multi-byte characters, so its 19 characters
// take 22 bytes in UTF-8. The malformed cases patch this window's record at fixed offsets, so a
// change here must be checked against them.
WindowUpdate sampleWindow() {
    WindowUpdate w;
    w.id = 0x01020304;
    w.rect = {-20, 30, 640, 480};
    w.owner = 7;
    w.transient = true;
    w.state = WindowState::Maximized;
    w.title = "Rechnung – März.txt";
    return w;
}

TEST(SeamlessMessages, EveryTypeComesBackFromItsText) {
    WindowIcon icon{9, 2, 3, {0xFF000000, 0x80FF0000, 0x00000000, 0xFFFFFFFF, 0x12345678, 0x9ABCDEF0}};
    // Includes the edge values a message may carry: both flags of ServerHello, a Stacking with no
    // windows and a Focus on id 0.
    const std::vector<Message> all = {ServerHello{true},  ServerHello{false}, sampleWindow(),
                                      WindowGone{5},      Stacking{{3, 1, 2}}, Stacking{},
                                      Focus{0},           Focus{8},            icon,
                                      ClientHello{},      Activate{4},         SetState{4, WindowState::Minimized},
                                      Close{4},           MoveResize{4, {1, 2, 3, 4}},
                                      WindowIconSize{9, 1, 2, {0x11223344, 0xFF00FF00}}};
    for (const Message& m : all) {
        const std::string text = EncodeMessage(m);
        // Base64 turns three bytes into four characters, so the header 3F EE 03 gives "P+4D"
        // whatever version and type follow.
        EXPECT_EQ(text.substr(0, 4), "P+4D") << "type " << int(TypeOf(m));
        const Decoded d = DecodeMessage(text);
        // Stops the test here on failure, since the next check dereferences the message.
        ASSERT_EQ(d.status, DecodeStatus::Ok) << "type " << int(TypeOf(m));
        EXPECT_EQ(*d.message, m) << "type " << int(TypeOf(m));
    }
}

TEST(SeamlessMessages, RecordLayoutIsLittleEndianAfterTheHeader) {
    EXPECT_EQ(EncodeRecord(Activate{0x11223344}), record({0x3F, 0xEE, 0x03, 1, 0x82, 0x44, 0x33, 0x22, 0x11}));
    const std::string update = EncodeRecord(sampleWindow());
    EXPECT_EQ(update.substr(0, 9), record({0x3F, 0xEE, 0x03, 1, 0x02, 0x04, 0x03, 0x02, 0x01}));
    EXPECT_EQ(update.substr(9, 4), record({0xEC, 0xFF, 0xFF, 0xFF})); // x = -20
    // In order: header with version and type, id, rectangle, owner, transient, state, title
    // length, title. That is 33 bytes before the title, which starts at offset 33.
    EXPECT_EQ(update.size(), 5 + 4 + 16 + 4 + 1 + 1 + 2 + sampleWindow().title.size());
}

TEST(SeamlessMessages, LongTextsTravelInLinesAndDecodeLeniently) {
    WindowUpdate w = sampleWindow();
    w.title = std::string(300, 'x');
    const std::string text = EncodeMessage(w);
    EXPECT_EQ(text.substr(76, 2), "\r\n");
    // The text as the control delivers it: zero-terminated, anything after the zero is not read.
    std::string delivered = text;
    delivered += '\0';
    // These letters are all valid base64 characters, so only stopping at the zero keeps them out
    // of the record.
    delivered += "garbage";
    EXPECT_EQ(DecodeMessage(delivered).status, DecodeStatus::Ok);
    EXPECT_EQ(std::get<WindowUpdate>(*DecodeMessage(Base64EncodeText(EncodeRecord(w))).message), w);
}

TEST(SeamlessMessages, OtherVersionsAndUnknownTypesAreIgnored) {
    const std::string activate = EncodeRecord(Activate{4});
    std::string v2 = activate;
    v2[3] = 2;
    std::string unknown = activate;
    unknown[4] = 0x40;
    // The third record has version 9 and ends before any type byte; for it the loop asks only that
    // no message comes out, while the checks below fix the status of the other two.
    for (const std::string& r : {v2, unknown, record({0x3F, 0xEE, 0x03, 9})}) {
        const Decoded d = DecodeRecord(r);
        EXPECT_NE(d.status, DecodeStatus::Ok);
        EXPECT_FALSE(d.message);
    }
    EXPECT_EQ(DecodeRecord(v2).status, DecodeStatus::Ignored);
    EXPECT_EQ(DecodeRecord(unknown).status, DecodeStatus::Ignored);
}

struct MalformedCase {
    const char* name;
    std::string record;
};

std::vector<MalformedCase> malformedCases() {
    // Works on its own copy, so calls can be nested to change several bytes and the base record
    // stays intact for the next case.
    auto withByte = [](std::string r, size_t at, int value) {
        r.replace(at, 1, 1, static_cast<char>(value));
        return r;
    };
    const std::string update = EncodeRecord(sampleWindow());
    const std::string icon = EncodeRecord(WindowIcon{1, 1, 1, {0}});
    // 65 pixels for 65x1, so the count agrees with the sides and the size alone is at fault.
    std::string bigIcon = EncodeRecord(WindowIcon{1, 65, 1, std::vector<uint32_t>(65)});
    // The first 31 bytes end with the state at offset 30; the new length 01 04 is 0x0401 = 1025
    // and matches the bytes that follow, so only the title bound can refuse it.
    std::string longTitle = update.substr(0, 31) + record({0x01, 0x04}) + std::string(1025, 'a'); // 1025 bytes
    // Offsets in the window record: id 5 to 8, width 17 to 20, transient 29, state 30. Width 640
    // is stored as 80 02 00 00, so clearing bytes 17 and 18 makes it 0, and setting byte 18 to
    // 0x80 makes it 0x8080 = 32896.
    return {
        {"empty", ""},
        {"other header", record({0x5A, 0x2E, 0x07, 1, 0x82, 1, 0, 0, 0})},
        {"header only", record({0x3F, 0xEE, 0x03})},
        {"short field", record({0x3F, 0xEE, 0x03, 1, 0x82, 1, 0, 0})},
        {"trailing byte", EncodeRecord(Activate{1}) + "x"},
        {"window id 0", withByte(withByte(withByte(withByte(update, 5, 0), 6, 0), 7, 0), 8, 0)},
        {"window width 0", withByte(withByte(update, 17, 0), 18, 0)},
        {"window too wide", withByte(withByte(update, 18, 0x80), 19, 0)},
        {"state 3", withByte(update, 30, 3)},
        {"transient 2", withByte(update, 29, 2)},
        {"title longer than its bytes", update.substr(0, update.size() - 1)},
        {"title too long", longTitle},
        {"icon size mismatch", icon + "xxxx"},
        {"icon too big", bigIcon},
        {"icon size too big", EncodeRecord(WindowIconSize{1, 1, 65, std::vector<uint32_t>(65)})},
        {"icon size id 0", EncodeRecord(WindowIconSize{0, 1, 1, {0}})},
        {"icon size pixels short", EncodeRecord(WindowIconSize{1, 2, 2, {0, 0, 0, 0}}).substr(0, 24)},
        {"stacking count mismatch", record({0x3F, 0xEE, 0x03, 1, 0x04, 2, 0, 1, 0, 0, 0})},
        {"stacking repeats an id", EncodeRecord(Stacking{{1, 2}}).substr(0, 11) + record({1, 0, 0, 0})},
        {"activate id 0", EncodeRecord(Activate{0})},
        {"record too big", EncodeRecord(Activate{1}) + std::string(kMaxRecordBytes, 'x')},
    };
}

TEST(SeamlessMessages, MalformedRecordsAreDropped) {
    for (const MalformedCase& c : malformedCases()) {
        const Decoded d = DecodeRecord(c.record);
        EXPECT_EQ(d.status, DecodeStatus::Malformed) << c.name;
        EXPECT_FALSE(d.message) << c.name;
    }
}

TEST(SeamlessMessages, TextsPastTheBoundAreNotDecoded) {
    // The message in front is valid by itself; the line breaks after it push the text past the
    // bound.
    const std::string huge = EncodeMessage(Activate{1}) + std::string(kMaxTextBytes, '\n');
    EXPECT_EQ(DecodeMessage(huge).status, DecodeStatus::Malformed);
}

TEST(SeamlessMessages, EncoderKeepsTitlesWithinTheBoundWithoutSplittingCharacters) {
    WindowUpdate w = sampleWindow();
    // One byte over the bound: a cut exactly at kMaxTitleBytes would leave the first half of the
    // last character, so the encoder has to drop it whole.
    w.title = std::string(kMaxTitleBytes - 1, 'a') + "ä"; // the two-byte character crosses the bound
    const auto back = std::get<WindowUpdate>(*DecodeMessage(EncodeMessage(w)).message);
    EXPECT_EQ(back.title, std::string(kMaxTitleBytes - 1, 'a'));
}

} // namespace
} // namespace jem::seamless
