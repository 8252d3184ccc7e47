// The MIME types the desktop offers for a server's format list, and the server's formats asked
// for each, best first: a server may list a format it cannot deliver (xrdp lists CF_DIBV5 beside
// CF_DIB and serves only CF_DIB), so the next one must be there to ask for.

#include "ClipboardConversions.h"

#include <gtest/gtest.h>

#include <map>

using namespace jem::rdp;

namespace {

using Offers = std::map<std::string, std::vector<uint32_t>>;

struct OfferCase {
    const char* name;
    std::vector<ClipboardFormat> server;
    Offers expected;
};

void PrintTo(const OfferCase& c, std::ostream* os) {
    *os << c.name;
}

class ClipboardOffers : public ::testing::TestWithParam<OfferCase> {};

TEST_P(ClipboardOffers, ListsEveryServingFormatBestFirst) {
    Offers offered;
    for (const OfferedType& o : OfferedTypes(GetParam().server))
        offered[o.mimeType.toStdString()] = o.formatIds;
    EXPECT_EQ(offered, GetParam().expected);
}

const std::vector<uint32_t> kBothDibs{17, 8};

INSTANTIATE_TEST_SUITE_P(
    Rdp, ClipboardOffers,
    ::testing::Values(
        OfferCase{"XrdpPicture",
                  {{0xC004, "Native"}, {3, ""}, {8, ""}, {17, ""}},
                  {{"application/x-qt-image", kBothDibs}, {"image/png", kBothDibs}}},
        OfferCase{"XrdpText", {{13, ""}, {16, ""}, {1, ""}, {7, ""}}, {{"text/plain", {13, 1}}}},
        OfferCase{"AnsiTextOnly", {{1, ""}}, {{"text/plain", {1}}}},
        OfferCase{"HtmlAndDib",
                  {{0xC0AB, "HTML Format"}, {8, ""}, {13, ""}},
                  {{"text/plain", {13}},
                   {"text/html", {0xC0AB}},
                   {"application/x-qt-image", {8}},
                   {"image/png", {8}}}},
        OfferCase{"NothingKnown", {{0xC004, "Native"}, {3, ""}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
