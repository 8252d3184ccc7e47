/*
 * Runs the catalogue client against a farmd started on a copy of the sample catalogue, and against
 * two bare sockets servers that stay silent or never stop sending. A test first writes the farm's
 * settings, accounts or canned replies, then calls startFarm, which fills the account and creates
 * the client. It then checks three things: the returned code, the caller's output variables and
 * the request lines farmd logged. Codes from the farm's reply are passed on, while -1 stands for a
 * request or reply that could not be used.
 */
#include "CatalogueFixture.h"
#include "EndlessHttpServer.h"
#include "IniFile.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace jem::test {
namespace {

TEST_F(CatalogueTest, AuthTypeOfTheFarmAndAReplyWithoutOne) {
    farmd.write("farm.ini", "[Farm]\nAuthType=2\n");
    startFarm();
    // The start value -7 differs from the expected 2, so the check proves that the variable was
    // written from the reply.
    int authType = -7;
    EXPECT_EQ(client->GetAuthType(account, authType), 0);
    EXPECT_EQ(authType, 2);
    std::string logged = farmd.request(1);
    // Logged requests count from 1. The space at the end of the search text shows that no further
    // parameter follows the command.
    EXPECT_NE(logged.find("/JEMAGENT.xgi?CMD=GETAUTHTYPE "), std::string::npos) << logged;
    EXPECT_NE(logged.find("agent=DUDAvizuv/2.0"), std::string::npos) << logged;
}

TEST_F(CatalogueTest, AuthReplyWithoutAuthTypeKeepsTheCallersValue) {
    farmd.write("replies/no-type.txt", "[RESULT]\r\nresult=0\r\n");
    farmd.write("farm.ini", "[Farm]\nAuthReplyFile=replies/no-type.txt\n");
    startFarm();
    // The reply succeeds but carries no AuthType, so 5 has to survive. Callers must therefore set
    // the variable before the call, or they cannot rely on it after a 0.
    int authType = 5;
    EXPECT_EQ(client->GetAuthType(account, authType), 0);
    EXPECT_EQ(authType, 5);
}

TEST_F(CatalogueTest, EmptyFarmHostSendsNothing) {
    startFarm();
    // A copy is cleared, so the untouched account can still make the real request below.
    CatalogueAccount noHost = account;
    noHost.farmHost.clear();
    int authType = 0;
    TAppList list;
    IniFile reply;
    EXPECT_EQ(client->GetAuthType(noHost, authType), -1);
    EXPECT_EQ(client->GetAppList(noHost, list), -1);
    EXPECT_EQ(client->GetApplicationReply(noHost, reply), -1);
    // A real request afterwards is the first one farmd ever saw.
    EXPECT_EQ(client->GetAuthType(account, authType), 0);
    EXPECT_NE(farmd.request(1).find("GETAUTHTYPE"), std::string::npos);
    EXPECT_EQ(farmd.requestsSoFar(), 1);
}

TEST_F(CatalogueTest, ProtocolVersionIsCutFromTheScheme) {
    startFarm();
    account.farmProtocol = "http/1.1";
    int authType = -1;
    EXPECT_EQ(client->GetAuthType(account, authType), 0);
    EXPECT_EQ(authType, 0);
}

TEST_F(CatalogueTest, ApplicationListOfTheSampleCatalogue) {
    startFarm();
    std::vector<std::string> fileTypes;
    // Must follow startFarm, because that call creates the client.
    client->setFileTypeRegistration([&](const std::string& types) { fileTypes.push_back(types); });
    TAppList list;
    ASSERT_EQ(client->GetAppList(account, list), 0);
    std::vector<std::string> shown;
    for (const auto& item : list)
        shown.push_back(item->parentId + "/" + item->id);
    // The form is parent/id, so a top-level entry has nothing before the slash. An application may
    // stand in several places: APP_NOTEPAD is listed at the top and again in FOLDER_TOOLS, yet its
    // file types are registered once.
    std::vector<std::string> expected = {"/APP_NOTEPAD",
                                         "/APP_TERMINAL",
                                         "/FOLDER_OFFICE",
                                         "FOLDER_OFFICE/APP_WRITER",
                                         "FOLDER_OFFICE/APP_SHEET",
                                         "/FOLDER_TOOLS",
                                         "FOLDER_TOOLS/APP_CALC",
                                         "FOLDER_TOOLS/APP_NOTEPAD",
                                         "FOLDER_TOOLS/APP_SETUP"};
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(list[2].isFolder);
    EXPECT_EQ(list[2].name, "Office");
    EXPECT_EQ(list[3].name, "Writer");
    ASSERT_TRUE(list[3].icon.has_value());
    EXPECT_EQ(list[3].icon->size(), QSize(32, 32));
    EXPECT_FALSE(list[8].icon.has_value()); // the setup entry has no icon file
    EXPECT_EQ(list[6].appTypeMode, 1);
    // One registration for the whole catalogue, each type once.
    EXPECT_EQ(fileTypes, (std::vector<std::string>{"txt|doc|odt|rtf|xls|ods"}));
    // The logged line shows *** in place of the password, so this check covers the order and names
    // of the parameters but not the password's value.
    std::string logged = farmd.request(1);
    EXPECT_NE(logged.find("CMD=GETAppList&User=demo&PWD=***&AuthFlag=&AuthType=0"), std::string::npos)
        << logged;
}

TEST_F(CatalogueTest, AccountsSeeTheirFoldersOnly) {
    startFarm();
    account.userName = "alice";
    account.passWord = "5eb65d433a752f20d1da4eb86c784c8a";
    TAppList list;
    ASSERT_EQ(client->GetAppList(account, list), 0);
    int folders = 0;
    for (const auto& item : list)
        folders += item->isFolder;
    // The demo account gets two folders from the same catalogue, FOLDER_OFFICE and FOLDER_TOOLS;
    // alice gets one.
    EXPECT_EQ(folders, 1);
}

TEST_F(CatalogueTest, RefusalsAreReturnedAndLeaveTheListAlone) {
    startFarm();
    TAppList list;
    // The list is filled by a good request first, so that a refusal which cleared or rebuilt it
    // would show as a changed size.
    ASSERT_EQ(client->GetAppList(account, list), 0);
    const size_t before = list.size();
    struct Case {
        std::string user, password;
        int result;
    };
    // A wrong password and an unknown user give the same code 1; carol has the right password and
    // is still refused, with 2.
    const Case cases[] = {{"demo", "00000000000000000000000000000000", 1},
                          {"nobody", kDemoPasswordMD5, 1},
                          {"carol", kDemoPasswordMD5, 2}};
    for (const Case& c : cases) {
        CatalogueAccount other = account;
        other.userName = c.user;
        other.passWord = c.password;
        EXPECT_EQ(client->GetAppList(other, list), c.result) << c.user;
        EXPECT_EQ(list.size(), before);
        // The Keep section is a marker: if a refused request replaced the caller's reply, it would
        // be gone.
        IniFile reply = IniFile::fromText("[Keep]\nx=1\n");
        other.defaultAppID = "APP_WRITER";
        EXPECT_EQ(client->GetApplicationReply(other, reply), c.result) << c.user;
        EXPECT_TRUE(reply.hasSection("Keep"));
    }
    IniFile reply;
    // Here the account is accepted but the application is not known, which has its own code, 3.
    account.defaultAppID = "APP_UNKNOWN";
    EXPECT_EQ(client->GetApplicationReply(account, reply), 3);
}

TEST_F(CatalogueTest, AuthFlagTravelsUnderTwoNames) {
    startFarm();
    TAppList list;
    IniFile reply;
    account.defaultAppID = "APP_NOTEPAD";
    ASSERT_EQ(client->GetAppList(account, list), 0);
    ASSERT_EQ(client->GetApplicationReply(account, reply), 0);
    // An empty flag is sent as it is in the list request, but as 0 in the application request. The
    // parameter is spelled differently too, AuthFlag against Auth_Flag, and so is the ending of
    // the path, .xgi against .XGI.
    EXPECT_NE(farmd.request(1).find("&AuthFlag=&AuthType=0"), std::string::npos);
    std::string application = farmd.request(2);
    EXPECT_NE(application.find("/JEMAGENT.XGI?CMD=GETApplication&User=demo&PWD=***&Auth_Flag=0&AuthType=0"
                               "&AppID=APP_NOTEPAD "),
              std::string::npos)
        << application;
}

TEST_F(CatalogueTest, UnusualRepliesGiveTheirCodes) {
    farmd.write("replies/no-result.txt", "[Farm]\r\nAuthType=1\r\n[dirList]\r\nDIR0=x\r\n");
    farmd.write("replies/result3.txt", "[RESULT]\r\nresult=3\r\n[dirList]\r\nDIR1=x\r\n");
    farmd.write("replies/not-a-number.txt", "[RESULT]\r\nresult=ok\r\n");
    farmd.write("replies/cr-only.txt", "[RESULT]\rresult=7\r[dirList]\r");
    farmd.write("replies/hex.txt", "[RESULT]\r\nresult=0x0\r\n[dirList]\r\n"); // replies are decimal
    // Each account added here makes farmd answer with a chosen HTTP status or a canned reply file,
    // so the user name alone selects the case. Appending keeps the sample's own accounts.
    farmd.append("accounts.ini",
                 "[s404]\nPassword=" + std::string(kDemoPasswordMD5) + "\nStatus=404\n[s500]\nPassword=" +
                     kDemoPasswordMD5 + "\nStatus=500\n[s302]\nPassword=" + kDemoPasswordMD5 +
                     "\nStatus=302\n[noresult]\nPassword=" + kDemoPasswordMD5 +
                     "\nReplyFile=replies/no-result.txt\n[r3]\nPassword=" + kDemoPasswordMD5 +
                     "\nReplyFile=replies/result3.txt\n[nan]\nPassword=" + kDemoPasswordMD5 +
                     "\nReplyFile=replies/not-a-number.txt\n[empty]\nPassword=" + kDemoPasswordMD5 +
                     "\nStatus=200\nReplyFile=replies/empty.txt\n" +
                     "[cronly]\nPassword=" + kDemoPasswordMD5 + "\nReplyFile=replies/cr-only.txt\n" +
                     "[hex]\nPassword=" + kDemoPasswordMD5 + "\nReplyFile=replies/hex.txt\n");
    farmd.write("replies/empty.txt", "");
    startFarm();
    struct Case {
        const char* user;
        int result;
        long status;
    };
    // A status other than 200 gives -1, and 302 stays 302 because the redirect is not followed.
    // With status 200, a result that is missing, "ok" or "0x0" also gives -1, never 0, so a
    // damaged reply cannot pass for success. A readable number is returned as it stands: 3 for r3,
    // and 7 for the reply whose lines end in a lone carriage return.
    const Case cases[] = {{"s404", -1, 404},     {"s500", -1, 500},  {"s302", -1, 302},
                          {"noresult", -1, 200}, {"r3", 3, 200},     {"nan", -1, 200},
                          {"empty", -1, 200},    {"cronly", 7, 200}, {"hex", -1, 200}};
    for (const Case& c : cases) {
        TAppList list;
        // One dummy entry makes the list non-empty, so the size check below notices both clearing
        // and adding.
        list.append(TAppListItem{});
        account.userName = c.user;
        EXPECT_EQ(client->GetAppList(account, list), c.result) << c.user;
        EXPECT_EQ(client->lastHttpStatus(), c.status) << c.user;
        EXPECT_EQ(list.size(), 1u) << c.user;
        IniFile reply;
        account.defaultAppID = "APP_WRITER";
        EXPECT_EQ(client->GetApplicationReply(account, reply), c.result) << c.user;
    }
}

TEST_F(CatalogueTest, DownloadReplyOpensTheAddressAndGivesMinus9) {
    startFarm();
    account.defaultAppID = "APP_SETUP";
    IniFile reply = IniFile::fromText("[Keep]\n");
    // For a download entry the client hands the address to the opener and returns -9; the caller's
    // reply stays as it was, so there is nothing in it to start.
    EXPECT_EQ(client->GetApplicationReply(account, reply), -9);
    EXPECT_TRUE(reply.hasSection("Keep"));
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0],
              "http://127.0.0.1:" + std::to_string(farmd.port()) + "/download/jem-client-setup.tar.gz");
}

TEST_F(CatalogueTest, CookiesOfTheServerAreSentBack) {
    startFarm();
    int authType = 0;
    TAppList list;
    ASSERT_EQ(client->GetAuthType(account, authType), 0);
    ASSERT_EQ(client->GetAppList(account, list), 0);
    // The space right after "cookie=" means that the first request carried none.
    EXPECT_NE(farmd.request(1).find(" cookie= "), std::string::npos);
    std::string second = farmd.request(2);
    EXPECT_NE(second.find(" cookie=JEMSESSION="), std::string::npos) << second;
    // Another client (another agent process) starts without them.
    TProxyClient other(opener, {});
    // farmd counts the requests of both clients together, so this one is the third. Its empty
    // cookie shows that cookies belong to one client object and are not shared.
    ASSERT_EQ(other.GetAuthType(account, authType), 0);
    EXPECT_NE(farmd.request(3).find(" cookie= "), std::string::npos);
}

TEST_F(CatalogueTest, UserNamesCannotChangeTheRequest) {
    farmd.append("accounts.ini", "[a b&CMD=GETAUTHTYPE#x]\nPassword=" + std::string(kDemoPasswordMD5) + "\n");
    startFarm();
    // Sent raw, the & would begin a second CMD parameter and the # would cut off the rest of the
    // query. The list arrives only if farmd decodes the name back to the section added above.
    account.userName = "a b&CMD=GETAUTHTYPE#x";
    TAppList list;
    ASSERT_EQ(client->GetAppList(account, list), 0);
    EXPECT_GT(list.size(), 0u);
}

TEST_F(CatalogueTest, HttpsFarmWithCertificateChecks) {
    // The certificate must exist before startFarm, which picks https and passes the files to farmd
    // when certificate.cert is set.
    certificate = MakeLoopbackCertificate(farmd.catalogue().parent_path());
    HttpClientSettings trusted;
    trusted.caFile = certificate.cert.string();
    startFarm(trusted);
    int authType = -1;
    EXPECT_EQ(client->GetAuthType(account, authType), 0);
    EXPECT_EQ(authType, 0);
    // The system's store does not know the farm's certificate: refused.
    TProxyClient untrusting(opener, {});
    EXPECT_EQ(untrusting.GetAuthType(account, authType), -1);
}

TEST_F(CatalogueTest, SilentServerEndsInTheReadTimeOut) {
    // A socket that accepts connections (the kernel does) but never answers.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    // The port stays 0, so the kernel picks a free one; getsockname reads it back for the account
    // below.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    HttpClientSettings quick;
    quick.readTimeoutSeconds = 1;
    TProxyClient silent(opener, {}, quick);
    // startFarm is not called in this test, so the address is filled in by hand.
    account.farmProtocol = "http";
    account.farmHost = "127.0.0.1";
    account.farmPort = ntohs(address.sin_port);
    int authType = 0;
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(silent.GetAuthType(account, authType), -1);
    // The read limit is one second; ten leaves room for a slow machine and still catches a client
    // that ignores the setting.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    ::close(fd);
}

// A server that streams without end (chunked, or announcing more than the limit) costs the
// agent no more than the reply limit, and the request fails.
TEST_F(CatalogueTest, EndlessRepliesEndAtTheReplyLimit) {
    // false streams without announcing a length, true announces one above the limit.
    for (const bool announced : {false, true}) {
        EndlessHttpServer server(announced);
        TProxyClient bounded(opener, {});
        account.farmProtocol = "http";
        account.farmHost = "127.0.0.1";
        account.farmPort = server.port();
        TAppList list;
        EXPECT_EQ(bounded.GetAppList(account, list), -1) << announced;
        EXPECT_TRUE(list.empty());
        // A body without a length is read up to the limit; what the kernel's socket buffers
        // took beyond it is all the server got rid of.
        if (!announced) {
            // There is no such lower bound for an announced length, since that reply can be
            // refused before its body is read.
            EXPECT_GE(server.bytesSent(), kMaxCatalogueReplyBytes);
        }
        // The allowance for socket buffers is 16 << 20, that is 16,777,216 bytes.
        EXPECT_LT(server.bytesSent(), kMaxCatalogueReplyBytes + (size_t{16} << 20)) << announced;
    }
}

TEST_F(CatalogueTest, UnknownCommandsAndPathsAreRefused) {
    startFarm();
    const std::string base = "http://127.0.0.1:" + std::to_string(farmd.port());
    std::string body;
    // An unknown command is still answered with HTTP 200, so FetchText succeeds and the refusal is
    // the 4 in the body. An unknown path fails at the HTTP level with 404.
    ASSERT_TRUE(client->FetchText(base + "/JEMAGENT.xgi?CMD=GETNOTHING", body));
    EXPECT_EQ(IniFile::fromText(body).readInteger("RESULT", "result", -1), 4);
    EXPECT_FALSE(client->FetchText(base + "/other.xgi?CMD=GETAUTHTYPE", body));
    EXPECT_EQ(client->lastHttpStatus(), 404);
}

TEST_F(CatalogueTest, OnlyWebSchemesAreFetched) {
    startFarm();
    account.farmProtocol = "file";
    int authType = 0;
    EXPECT_EQ(client->GetAuthType(account, authType), -1);
    std::string body;
    // FetchText is called directly as well, so the refusal cannot rest on how the farm address is
    // put together. The file normally exists on Linux, so a fetch that allowed this scheme would
    // succeed.
    EXPECT_FALSE(client->FetchText("file:///etc/hostname", body));
}

} // namespace
} // namespace jem::test
