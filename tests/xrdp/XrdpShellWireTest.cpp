// The session program's plain parts: the client's messages cut from xrdp's byte stream, and
// the start command put back together from the words /bin/sh made of it.
#include "MessageCutter.h"
#include "StartWords.h"

#include <gtest/gtest.h>

namespace jem::xrdpshell {
namespace {

std::string record(char fill) {
    return "Wi4H" + std::string(kShellCommandTextSize - 4, fill);
}

struct CutCase {
    const char* name;
    std::string channel;
    std::string stream;
    bool settled;
    std::vector<std::string> messages; // cut in this order
    std::string rest;                  // left for more bytes to complete
};

void PrintTo(const CutCase& c, std::ostream* os) {
    *os << c.name;
}

class XrdpShellMessageCutter : public ::testing::TestWithParam<CutCase> {};

TEST_P(XrdpShellMessageCutter, CutsTheClientsMessages) {
    const CutCase& c = GetParam();
    std::string pending = c.stream;
    std::vector<std::string> cut;
    while (auto m = CutClientMessage(pending, c.channel, c.settled))
        cut.push_back(*m);
    EXPECT_EQ(cut, c.messages);
    EXPECT_EQ(pending, c.rest);
}

INSTANTIATE_TEST_SUITE_P(
    Xrdp, XrdpShellMessageCutter,
    ::testing::Values(
        CutCase{"TwoShellRecordsTogether", "CSML", record('a') + record('b'), false, {record('a'), record('b')}, ""},
        CutCase{"HalfARecordWaits", "CSML", record('a').substr(0, 100), false, {}, record('a').substr(0, 100)},
        CutCase{"AnotherPartnersMessageBeforeARecord", "CSML", "A+8Bxyz" + record('c'), false,
                {"A+8Bxyz", record('c')}, ""},
        CutCase{"ASettledShortTextIsOneMessage", "CSML", "ECHO:hello", true, {"ECHO:hello"}, ""},
        CutCase{"TwoPacketsTogether", "QELSDKV", std::string(kPacketTextSize, 'p') + std::string(kPacketTextSize, 'q'),
                false, {std::string(kPacketTextSize, 'p'), std::string(kPacketTextSize, 'q')}, ""},
        CutCase{"APacketAndAPiece", "QELSDKV", std::string(kPacketTextSize + 10, 'p'), false,
                {std::string(kPacketTextSize, 'p')}, std::string(10, 'p')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XrdpShellStartWords, PutsTheCommandBackAsTheClientWroteIt) {
    // JemShell.exe /N:"My App" /U:alice ... as /bin/sh hands it over.
    const std::vector<std::string> words{"/N:My", "App", "/U:alice", "/P:pw", "/T:t", "/S:1"};
    EXPECT_EQ(RebuildStartCommand("JemShell.exe", words), "JemShell.exe /N:\"My App\" /U:alice /P:pw /T:t /S:1");
    EXPECT_EQ(RebuildStartCommand("JemShell.exe", {"/N:a\"b", "/U:u"}), "JemShell.exe /N:\"a\"\"b\" /U:u");
    EXPECT_EQ(RebuildStartCommand("JemShell.exe", {"-x"}), "JemShell.exe -x");
    EXPECT_EQ(RebuildStartCommand("JemShell.exe", {}), "JemShell.exe");
}

} // namespace
} // namespace jem::xrdpshell
