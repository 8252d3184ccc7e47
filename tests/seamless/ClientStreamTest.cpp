// The client's messages cut from a byte stream, as xrdp's channel server hands them on.
#include "ClientStream.h"
#include "Encoding.h"

#include <gtest/gtest.h>

namespace jem::seamless {
namespace {

TEST(ClientStream, CutsJoinedMessagesAtTheLengthsTheirTypesFix) {
    const std::vector<Message> sent = {ClientHello{}, Activate{7}, SetState{7, WindowState::Minimized}, Close{9},
                                       MoveResize{7, {-5, 10, 640, 480}}};
    std::string stream = "\r\n";
    for (const Message& m : sent)
        stream += EncodeMessage(m);
    // Delivered in pieces of every size: the same messages come out, in order.
    for (size_t piece : {1u, 3u, 7u, 1000u}) {
        ClientStream cutter;
        std::vector<Message> got;
        for (size_t at = 0; at < stream.size(); at += piece) {
            cutter.append(std::string_view(stream).substr(at, piece));
            while (auto m = cutter.next())
                got.push_back(*m);
        }
        EXPECT_EQ(got, sent) << "pieces of " << piece;
    }
}

TEST(ClientStream, SkipsWhatItCannotMeasure) {
    ClientStream cutter;
    std::string other = EncodeRecord(Activate{1});
    other[3] = 2; // another version
    cutter.append("garbage" + EncodeMessage(Close{3}).substr(0, 8) + "P+4D" + Base64EncodeText(other) +
                  EncodeMessage(Activate{4}));
    std::vector<Message> got;
    while (auto m = cutter.next())
        got.push_back(*m);
    EXPECT_EQ(got, std::vector<Message>{Activate{4}});
    EXPECT_LT(cutter.pending(), 4u);
}

} // namespace
} // namespace jem::seamless
