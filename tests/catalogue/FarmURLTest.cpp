/*
 * Pins how a farm address is put together, taken apart and checked, and the exact request texts
 * built on it. Formatting and parsing are lenient and fill in defaults, while CheckFarmURL names
 * the problem in an address that parsing would accept. The request tests need no server, since
 * they compare plain strings.
 */
#include "FarmURL.h"
#include "CatalogueRequests.h"

#include <gtest/gtest.h>

namespace jem {
namespace {

TEST(FormatFarmURL, JoinsSchemeHostAndPortAndCutsTheProtocolVersion) {
    EXPECT_EQ(FormatFarmURL("http", "farm.example", 8080), "http://farm.example:8080");
    // The version is cut after "http" in any letter case and the case is kept; "https/1.0" passes
    // through unchanged.
    EXPECT_EQ(FormatFarmURL("HTTP/1.1", "farm", 80), "HTTP://farm:80");
    EXPECT_EQ(FormatFarmURL("https/1.0", "farm", 443), "https/1.0://farm:443");
    EXPECT_EQ(FormatFarmURL("http", "", 80), "");
}

struct ParseCase {
    const char* url;
    const char* protocol;
    const char* host;
    int port;
};

TEST(ParseFarmURL, SplitsTheWaysTheSettingsScreensWriteIt) {
    const ParseCase cases[] = {
        {"https://farm.example:8080", "https", "farm.example", 8080},
        {"farm.example:81", "http", "farm.example", 81},
        {"https://farm.example", "https", "farm.example", 80},
        {"farm.example", "http", "farm.example", 80},
        {"http://farm.example:port", "http", "farm.example", 80},
        {"farm.example:abc", "http", "farm.example", 80},
        {"http://farm:1:2", "http", "farm", 80},
    };
    for (const ParseCase& c : cases) {
        // The start values match no expected result, so an output left unwritten fails the test.
        std::string protocol = "x", host = "x";
        int port = -5;
        ParseFarmURL(c.url, protocol, host, port);
        EXPECT_EQ(protocol, c.protocol) << c.url;
        EXPECT_EQ(host, c.host) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
    }
}

TEST(ParseFarmURL, EmptyTextLeavesTheOutputsAlone) {
    std::string protocol = "p", host = "h";
    int port = 7;
    // Empty text is no error here: defaults the caller set beforehand stay in force.
    ParseFarmURL("", protocol, host, port);
    EXPECT_EQ(protocol, "p");
    EXPECT_EQ(host, "h");
    EXPECT_EQ(port, 7);
}

// What the settings screens refuse before storing or using an address.
TEST(CheckFarmURL, RefusesOtherSchemesPortsOutOfRangeAndHostsThatAreNoHost) {
    struct Case {
        const char* url;
        FarmURLProblem problem;
    };
    const Case cases[] = {
        {"https://farm.example:8080", FarmURLProblem::None},
        {"HTTP://farm.example", FarmURLProblem::None},
        {"http/1.1://farm:80", FarmURLProblem::None},
        {"farm.example:81", FarmURLProblem::None},
        {"farm.example", FarmURLProblem::None},
        {"127.0.0.1:65535", FarmURLProblem::None},
        {"", FarmURLProblem::Empty},
        {"ftp://farm.example:99999", FarmURLProblem::Scheme},
        {"ftp://farm.example", FarmURLProblem::Scheme},
        {"file:///etc/passwd", FarmURLProblem::Scheme},
        {"//farm.example", FarmURLProblem::Scheme},
        {"http://farm.example:99999", FarmURLProblem::Port},
        {"http://farm.example:0", FarmURLProblem::Port},
        {"farm.example:port", FarmURLProblem::Port},
        {"http://farm.example:", FarmURLProblem::Port},
        {"http://farm:1:2", FarmURLProblem::Port},
        {"http://farm.example/path", FarmURLProblem::Host},
        {"http://user@farm.example", FarmURLProblem::Host},
        {"farm example", FarmURLProblem::Host},
        {"http://", FarmURLProblem::Host},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckFarmURL(c.url), c.problem) << c.url;
}

TEST(CatalogueRequests, TextsOfTheThreeCommands) {
    CatalogueAccount account;
    account.userName = "alice";
    account.passWord = "5eb65d433a752f20d1da4eb86c784c8a";
    account.authType = 2;
    account.defaultAppID = "APP_WRITER";
    const std::string base = "http://h:1";
    EXPECT_EQ(AuthTypeRequest(base), "http://h:1/JEMAGENT.xgi?CMD=GETAUTHTYPE");
    EXPECT_EQ(AppListRequest(base, account), "http://h:1/JEMAGENT.xgi?CMD=GETAppList&User=alice"
                                             "&PWD=5eb65d433a752f20d1da4eb86c784c8a&AuthFlag=&AuthType=2");
    // With authFlag empty the application request sends 0, while the list request leaves the value
    // blank; a flag that is set replaces the 0.
    EXPECT_EQ(ApplicationRequest(base, account), "http://h:1/JEMAGENT.XGI?CMD=GETApplication&User=alice"
                                                 "&PWD=5eb65d433a752f20d1da4eb86c784c8a&Auth_Flag=0"
                                                 "&AuthType=2&AppID=APP_WRITER");
    account.authFlag = "F1";
    EXPECT_NE(ApplicationRequest(base, account).find("&Auth_Flag=F1&"), std::string::npos);
}

TEST(CatalogueRequests, ValuesThatWouldChangeTheRequestAreEscaped) {
    EXPECT_EQ(QueryValue("Plain.name_1-~"), "Plain.name_1-~");
    EXPECT_EQ(QueryValue("a&CMD=x"), "a%26CMD%3Dx");
    // A space becomes %20 rather than +, and a real + becomes %2B, so the two cannot be confused.
    EXPECT_EQ(QueryValue("john smith#1+%"), "john%20smith%231%2B%25");
    // Escaping works byte by byte: one character of three UTF-8 bytes gives three escapes, with
    // upper-case hex digits.
    EXPECT_EQ(QueryValue("\xE5\xBC\xA0"), "%E5%BC%A0");
}

} // namespace
} // namespace jem
