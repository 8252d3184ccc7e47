// The control against the termsrv peer on loopback: settings, channels, add-ins,
// disconnect reasons and certificates, all over real FreeRDP connections.

#include "AddinHost.h"
#include "RdpTestSupport.h"
#include "TestAddin.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QJsonArray>
#include <QTimer>

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace jem;
using namespace jem::test;

namespace {

// Gives the digest as lower-case hex. Searches for the upper-case form have to convert it
// themselves.
QString sha256(const QByteArray& text) {
    return QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex();
}

// A loopback port where nobody listens (bound, so nothing else takes it, but not listening)
// or that accepts into the backlog and never answers.
struct LoopbackSocket {
    int fd = -1;
    int port = 0;
    explicit LoopbackSocket(bool listening) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in the address is still 0 here, so bind lets the system pick a free one and
        // getsockname below reads back which it was.
        socklen_t len = sizeof a;
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // With a backlog the system completes the TCP handshake by itself, so a client connects
        // and then hears nothing. Without listen the connection is refused.
        if (listening)
            listen(fd, 4);
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~LoopbackSocket() {
        if (fd >= 0)
            close(fd);
    }
};

// Keeps a copy of each question and gives the same answer to all of them. It rejects unless a test
// sets another answer, so a connection that succeeds with the default prompt was not let through
// by it.
struct RecordingPrompt : CertificatePrompt {
    CertificateAnswer answer = CertificateAnswer::Reject;
    std::vector<CertificateQuestion> asked;
    CertificateAnswer ask(const CertificateQuestion& q) override {
        asked.push_back(q);
        return answer;
    }
};

// Brings fingerprints to one form for comparison: "sha256:AB:CD" becomes "abcd". The prefix has to
// go before the colons, since without its own colon it would no longer match.
QString plainFingerprint(QString fp) {
    return fp.remove("sha256:").remove(':').toLower();
}

// A command record of the remote shell's protocol in its Base64 form.
QByteArray shellRecord(uint16_t type, const char* text) {
    // The record has a fixed size of 269 bytes, and the zeros left after the text pad it. Only the
    // low byte of the type is written, so types above 255 cannot be built here. The text starts at
    // byte 5 and may take up to 264 bytes before the record would grow.
    QByteArray r(269, '\0');
    r[0] = 0x5A, r[1] = 0x2E, r[2] = 0x07, r[3] = static_cast<char>(type & 0xFF);
    r.replace(5, static_cast<int>(strlen(text)), text);
    return r.toBase64();
}

// Each test gets its own home directory, so certificates and remembered answers do not pass from
// one test to the next. As a member of the fixture it outlives the servers and controls that are
// local to a test body.
class RdpControlTest : public ::testing::Test {
protected:
    void SetUp() override { testApp(); }
    TempDir home;
};

} // namespace

struct LogonCase {
    const char* name;
    QString domain;
    QString password;
    int colorDepth;
    const char* expectedPassword; // what termsrv is told to expect; nullptr: nothing
};

void PrintTo(const LogonCase& c, std::ostream* os) {
    *os << c.name;
}

// The fixture already brings in ::testing::Test, so the parameter comes through
// WithParamInterface. TestWithParam would add a second Test base.
class RdpLogon : public RdpControlTest, public ::testing::WithParamInterface<LogonCase> {};

TEST_P(RdpLogon, SettingsArriveAtTheServer) {
    const LogonCase& c = GetParam();
    // What the server is to compare the start command's secrets with. Y is left out on purpose, so
    // that the check of secrets_ok below can show that a secret without an expected value gets no
    // verdict.
    std::map<std::string, std::string> expected{{"TERMSRV_EXPECT_P", "pw1"}, {"TERMSRV_EXPECT_T", "tok"}};
    if (c.expectedPassword)
        expected["TERMSRV_EXPECT_PASSWORD"] = c.expectedPassword;
    Termsrv server({"--scenario", "idle"}, home / "cert", 0, expected);
    RdpControl control;
    ControlEvents events(control);
    aimAt(control, server, home);
    control.setUserName("alice");
    control.setDomain(c.domain);
    if (!c.password.isEmpty())
        control.setClearTextPassword(c.password);
    control.setColorDepth(c.colorDepth);
    // Quotes inside the program name are doubled in the command and arrive single: the server must
    // report Word "2010" in field N.
    control.setStartProgram(QString::fromStdString(goodStartCommand("Word \"\"2010\"\"")));
    control.Connect();

    // An empty object means that the event did not come, so it is ruled out before the fields are
    // read.
    const QJsonObject logon = server.waitForEvent("logon");
    ASSERT_FALSE(logon.isEmpty());
    EXPECT_EQ(logon["user"].toString(), "alice");
    EXPECT_EQ(logon["domain"].toString(), c.domain);
    EXPECT_EQ(logon["password_given"].toBool(), !c.password.isEmpty());
    EXPECT_EQ(logon["password_length"].toInt(), c.password.size());
    // Whether the password is the expected one, only when termsrv was told what to expect.
    EXPECT_EQ(logon.contains("password_ok"), c.expectedPassword != nullptr);
    if (c.expectedPassword) {
        // In the row WrongPasswordArrives the password is "x" and the server expects "y", so the
        // test passes when the server reports a mismatch.
        EXPECT_EQ(logon["password_ok"].toBool(), c.password == c.expectedPassword);
    }
    EXPECT_EQ(logon["color_depth"].toInt(), c.colorDepth);
    const QJsonObject command = server.waitForEvent("start_command");
    EXPECT_TRUE(command["ok"].toBool()) << command["problem"].toString().toStdString();
    EXPECT_EQ(command["fields"].toObject()["N"].toString(), "Word \"2010\"");
    EXPECT_EQ(command["fields"].toObject()["U"].toString(), "alice");
    // The server reports only the length of each secret and whether it matched, which lets the
    // test check them without their text being in the record.
    const QJsonObject lengths = command["secret_lengths"].toObject();
    EXPECT_EQ(lengths["P"].toInt(), 3);
    EXPECT_EQ(lengths["T"].toInt(), 3); // the session token
    EXPECT_EQ(lengths["Y"].toInt(), 3);
    const QJsonObject matches = command["secrets_ok"].toObject();
    // The whole object is compared, so an additional entry for Y would fail as well as a wrong
    // value.
    EXPECT_EQ(matches, (QJsonObject{{"P", true}, {"T", true}})); // Y was not expected
    // Neither a secret nor a digest of one is in the record.
    const std::string transcript = server.transcript();
    for (const QByteArray& secret :
         {c.password.toUtf8(), QByteArray("pw1"), QByteArray("tok"), QByteArray("pw2")}) {
        // A password as short as "x" would turn up in the transcript by chance, so its plain text
        // is not searched for. Its digest is long enough to be searched for below.
        if (secret.size() > 2) {
            EXPECT_EQ(transcript.find(secret.toStdString()), std::string::npos) << secret.toStdString();
        }
        // An empty password has nothing to leak, and it is skipped so that the digest of nothing
        // is not taken for a finding.
        if (!secret.isEmpty()) {
            EXPECT_EQ(transcript.find(sha256(secret).toStdString()), std::string::npos)
                << secret.toStdString();
        }
    }

    // Disconnect is called only once the session is up, so the reason checked below belongs to a
    // finished connection and not to one given up halfway.
    ASSERT_TRUE(runUntil([&] { return events.connected; }));
    control.Disconnect();
    ASSERT_TRUE(runUntil([&] { return events.disconnected(); }));
    EXPECT_EQ(events.order.front(), "connecting");
    EXPECT_EQ(events.reason, kReasonLocalDisconnect);
    EXPECT_EQ(events.extendedReason, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, RdpLogon,
                         ::testing::Values(LogonCase{"WithPassword", "CORP", "s3cret", 24, "s3cret"},
                                           LogonCase{"NoPasswordNoDomain", "", "", 15, nullptr},
                                           LogonCase{"WrongPasswordArrives", "D", "x", 16, "y"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Values are refused by the setters themselves, before there is any connection. The limit is
// tested on both sides: 255 characters pass and 256 throw.
TEST_F(RdpControlTest, StartProgramOver255CharactersIsRefused) {
    RdpControl control;
    EXPECT_NO_THROW(control.setStartProgram(QString(255, 'x')));
    EXPECT_THROW(control.setStartProgram(QString(256, 'x')), RdpPropertyError);
    EXPECT_THROW(control.setColorDepth(12), RdpPropertyError);
    EXPECT_THROW(control.SetVirtualChannelOptions("NOPE", 1), RdpPropertyError);
    // A static virtual channel name in RDP has at most seven characters, and this one has eleven.
    EXPECT_THROW(control.CreateVirtualChannels("TOOLONGNAME"), RdpPropertyError);
}

TEST_F(RdpControlTest, ShellRecordsArriveWholeAndInOrderAfterConnected) {
    Termsrv server({"--scenario", "good"}, home / "cert");
    RdpControl control;
    ControlEvents events(control);
    aimAt(control, server, home);
    control.setStartProgram(QString::fromStdString(goodStartCommand()));
    control.Connect();
    ASSERT_TRUE(runUntil([&] { return events.messages.size() >= 4; }));
    const std::vector<QByteArray> expected{
        "Wi4HABAAAAAAAAAAAA==", "Wi4HACAAAAAAAAAAAA==", "Wi4HAEAAAAAAAAAAAA==", "Wi4HAQgAAAAAAAAAAA=="};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(events.messages[i].first, "CSML");
        EXPECT_EQ(events.messages[i].second, expected[i]);
        // The byte after the last one must be a terminating zero, so that a receiver can read the
        // message as a C string. Comparing the arrays alone would not show this, as the terminator
        // is not part of the size.
        EXPECT_EQ(events.messages[i].second.constData()[events.messages[i].second.size()], '\0');
    }
    // The first data has to come after the connected event, even though the server's shell starts
    // writing on its own.
    const std::vector<std::string> head(events.order.begin(), events.order.begin() + 3);
    EXPECT_EQ(head, (std::vector<std::string>{"connecting", "connected", "data"}));
}

// RDP splits channel data into chunks of 1600 bytes, so the 5000 bytes from the server need four
// (three full ones and 200 bytes) and the 4005 sent back need three. Both sides must see one
// message each.
TEST_F(RdpControlTest, MessagesAbove1600BytesTravelWholeBothWays) {
    Termsrv server({"--shell", "send 5000; wait"}, home / "cert");
    RdpControl control;
    ControlEvents events(control);
    aimAt(control, server, home);
    control.Connect();
    ASSERT_TRUE(runUntil([&] { return !events.messages.empty(); }));
    ASSERT_EQ(events.messages[0].second.size(), 5000);
    EXPECT_TRUE(events.messages[0].second.startsWith("ABCDEFGHIJKLMNOPQRSTUVWXYZABC"));
    // 4999 % 26 is 7, so the last byte is H. A lost or repeated chunk would shift the pattern or
    // change the size.
    EXPECT_EQ(events.messages[0].second.at(4999), static_cast<char>('A' + 4999 % 26));

    // Five bytes of prefix and 4000 digits make the length of 4005 that the server is asked about
    // below.
    QByteArray big = "ECHO:";
    for (int i = 0; i < 4000; ++i)
        big += static_cast<char>('0' + i % 10);
    ASSERT_TRUE(control.SendOnVirtualChannel("CSML", big));
    // Sending on a channel that the control does not have reports false and does not throw.
    EXPECT_FALSE(control.SendOnVirtualChannel("OTHER", big));
    ASSERT_FALSE(server.waitForEvent("csml_echo", "\"length\":4005").isEmpty());
    ASSERT_TRUE(runUntil([&] { return events.messages.size() >= 2; }));
    EXPECT_EQ(events.messages[1].second, big);
}

TEST_F(RdpControlTest, StartApplicationAndLogOffAreAnswered) {
    Termsrv server({"--scenario", "idle"}, home / "cert");
    RdpControl control;
    ControlEvents events(control);
    aimAt(control, server, home);
    control.Connect();
    ASSERT_TRUE(runUntil([&] { return events.connected; }));
    // Type 4 carries the name of the application to start, and the server's record of the command
    // must show the same type and text.
    ASSERT_TRUE(control.SendOnVirtualChannel("CSML", shellRecord(4, "Excel")));
    const QJsonObject start = server.waitForEvent("shell_command", "\"type\":4");
    EXPECT_EQ(start["text"].toString(), "Excel");
    ASSERT_TRUE(runUntil([&] { return !events.messages.empty(); }));
    EXPECT_EQ(events.messages[0].second, "Wi4HAAgAAAAAAAAAAA=="); // shell started again
    // Type 8 asks for the log off and needs no text. The client does not call Disconnect here: the
    // server ends the session, which is why the reason below is the user's log off and not a local
    // disconnect.
    ASSERT_TRUE(control.SendOnVirtualChannel("CSML", shellRecord(8, "")));
    ASSERT_TRUE(runUntil([&] { return events.disconnected(); }));
    EXPECT_EQ(events.messages.back().second, "Wi4HADAAAAAAAAAAAA=="); // logged off, then the end
    EXPECT_EQ(events.reason, kReasonRemoteByUser);
    EXPECT_EQ(events.extendedReason, 12);
}

// A record written just before the client disconnects reaches the shell even when the
// server's shell thread reads it only after the connection has gone.
TEST_F(RdpControlTest, RecordSentRightBeforeDisconnectIsStillHandled) {
    // The lag holds the shell's reading back, so that the client has time to leave before its
    // record is read.
    Termsrv server({"--shell", "event 0x1000 0; wait", "--shell-lag", "500"}, home / "cert");
    RdpControl control;
    ControlEvents events(control);
    aimAt(control, server, home);
    control.Connect();
    // The shell's first record says its channel is open at the server.
    ASSERT_TRUE(runUntil([&] { return !events.messages.empty(); }));
    ASSERT_TRUE(control.SendOnVirtualChannel("CSML", shellRecord(8, "")));
    // No events are processed between the send and this call, so the record is still on its way
    // when the disconnect begins. It must be delivered all the same.
    control.Disconnect();
    ASSERT_TRUE(runUntil([&] { return events.disconnected(); }));
    // The record asked for a log off, but the client left first, so the local disconnect is the
    // reason that counts.
    EXPECT_EQ(events.reason, kReasonLocalDisconnect);

    const QJsonObject gone = server.waitForEvent("client_gone");
    // The comma closes the number in the pattern, so that a type such as 80 does not fit it.
    const QJsonObject logoff = server.waitForEvent("shell_command", "\"type\":8,");
    ASSERT_FALSE(logoff.isEmpty()) << server.transcript();
    ASSERT_FALSE(gone.isEmpty()) << server.transcript();
    // The case under test: the connection had ended before the shell read the record.
    EXPECT_LT(gone["t_us"].toInteger(), logoff["t_us"].toInteger()) << server.transcript();
}

TEST_F(RdpControlTest, AddinLoadedByNameSeesItsChannelInitializedAndOpened) {
    // The services run as a script: a probe, a path fetched in chunks, data sealed with a PIN, and
    // a question for a PIN. The checks below follow this order.
    Termsrv server({"--scenario", "idle", "--services", "probe; temp-path; seal 2500 Pin-7731; ask-pin"},
                   home / "cert");
    RdpControl control;
    ControlEvents events(control);
    aimAt(control, server, home);
    // The add-in is given by its Windows file name, and the control has to find libJemTestAddin.so
    // for it in this folder.
    control.setPluginFolders({QString::fromStdString(binDir())});
    control.setPluginDlls("JemTestAddin.dll");
    control.Connect();
    const QJsonObject reply = server.waitForEvent("sdk_in", "CMD_PROBE_REPLY");
    ASSERT_FALSE(reply.isEmpty()) << server.transcript();
    EXPECT_TRUE(reply["framing_ok"].toBool());
    EXPECT_EQ(reply["text"].toString(), "HellWorld");
    EXPECT_EQ(reply["length"].toInt(), 100);
    EXPECT_EQ(reply["reserved"].toInt(), 7);
    EXPECT_EQ(reply["offset"].toInt(), 0x12345678);

    // Opening a library that the process has already loaded gives the same copy, so this reads the
    // counters of the add-in that the control is using. The handle also keeps the library in
    // memory after the control lets go of it, and the last wait below reads its state that late.
    void* library = dlopen((binDir() + "/libJemTestAddin.so").c_str(), RTLD_NOW);
    ASSERT_NE(library, nullptr);
    auto stateOf = reinterpret_cast<const TestAddinState* (*)()>(dlsym(library, "JemTestAddinState"));
    ASSERT_NE(stateOf, nullptr);
    const TestAddinState* state = stateOf();
    // Chunked transfers both ways, driven by the server's script.
    const QJsonObject tempPath = server.waitForEvent("sdk_transfer", "CMD_TEMP_PATH_RESULT");
    ASSERT_FALSE(tempPath.isEmpty()) << server.transcript();
    // "/tmp/" and 1495 letters make 1500 characters. The last offset equal to the length says that
    // the transfer ran to its end.
    EXPECT_EQ(tempPath["length"].toInt(), 1500);
    EXPECT_EQ(tempPath["last_offset"].toInt(), 1500);
    EXPECT_EQ(tempPath["text"].toString(), "/tmp/" + QString(1495, 'p'));
    const QJsonObject sealed = server.waitForEvent("sdk_transfer", "\"announced_by\":\"CMD_TRANSFER_BEGIN\"");
    ASSERT_FALSE(sealed.isEmpty()) << server.transcript();
    // The sealed text must come back reversed, letter by letter: 2499 % 26 is 3, so it begins d,
    // c, b, a, z and ends with a. Chunks put together in the wrong order would break the run.
    QString expected;
    for (int i = 2499; i >= 0; --i)
        expected += QChar('a' + i % 26);
    EXPECT_EQ(sealed["text"].toString(), expected);
    EXPECT_EQ(sealed["last_offset"].toInt(), 2500);
    // Key PINs, the one the seal request carried and the one the client sent back, are in the
    // log in no form: neither as text, nor as hex, nor as a digest. Only that one was there.
    const QJsonObject pinSent = server.waitForEvent("sdk_transfer", "\"announced_by\":\"CMD_PIN_RESULT\"");
    ASSERT_FALSE(pinSent.isEmpty()) << server.transcript();
    // Lengths are the only trace of the two PINs that the log may hold. They also show that both
    // really went through the server, without which the search below would prove nothing.
    EXPECT_EQ(pinSent["pin_length"].toInt(), 10);
    const QJsonObject begin = server.waitForEvent("sdk_out", "\"name\":\"CMD_TRANSFER_BEGIN\"");
    EXPECT_EQ(begin["pin_length"].toInt(), 8);
    const std::string transcript = server.transcript();
    for (const QByteArray& pin : {QByteArray("Pin-7731"), QByteArray(kTestAddinTypedPin)}) {
        // Hex and digests are searched for in both cases, since the search in the transcript is
        // exact. Base64 has only one form.
        for (const QByteArray& form : {pin, pin.toHex(), pin.toHex().toUpper(), pin.toBase64(),
                                       sha256(pin).toLatin1(), sha256(pin).toUpper().toLatin1()})
            EXPECT_EQ(transcript.find(form.toStdString()), std::string::npos) << form.toStdString();
    }
    // Writes complete after the call that starts them, so the counters are compared only once the
    // add-in has seen each of its replies finish.
    ASSERT_TRUE(runUntil([&] { return state->writesCompleted == state->repliesWritten; }));
    EXPECT_EQ(state->entryCalls, 1);
    EXPECT_EQ(state->initResult, 0u);
    EXPECT_EQ(state->optionsAfterInit, 0x80000000u);
    EXPECT_EQ(state->openResult, 0u);
    EXPECT_EQ(state->connectedEvents, 1);
    // probe; temp path request + 2 pulls; seal begin + 2 chunks + last, then 3 pulls; PIN
    // request + 1 pull
    EXPECT_EQ(state->messagesReceived, 1 + 3 + 4 + 3 + 2);
    // The add-in answers each message with exactly one reply: the sum above is 13, so 13 replies
    // are expected as well.
    EXPECT_EQ(state->repliesWritten, state->messagesReceived);
    // Add-ins get their open events on the main thread, whichever thread the data arrived on.
    EXPECT_EQ(state->openEventsOffMainThread, 0);
    control.Disconnect();
    // The terminated event has to be seen before dlclose, because the state that is being read
    // lives inside the library.
    ASSERT_TRUE(runUntil([&] { return events.disconnected() && state->terminatedEvents == 1; }));
    dlclose(library);
}

struct EndCase {
    const char* name;
    std::vector<std::string> serverArgs;
    int reason;
    int extended;
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

// The client never calls Disconnect in these cases: the scenario at the server ends the session,
// and the table says how each way of ending is reported.
class RdpDisconnect : public RdpControlTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(RdpDisconnect, EachPathMapsToItsReason) {
    const EndCase& c = GetParam();
    Termsrv server(c.serverArgs, home / "cert");
    RdpControl control;
    ControlEvents events(control);
    aimAt(control, server, home);
    control.Connect();
    ASSERT_TRUE(runUntil([&] { return events.disconnected(); }));
    // Nothing may be reported after the disconnected event, neither late data nor another attempt.
    EXPECT_EQ(events.order.back(), "disconnected");
    EXPECT_EQ(events.reason, c.reason);
    EXPECT_EQ(events.extendedReason, c.extended);
}

// An error info number from the server arrives unchanged as the extended reason. A close in good
// order counts as the user's log off, the same as a real one, while a connection that just drops
// gives the socket reason and no extended one.
INSTANTIATE_TEST_SUITE_P(
    Cases, RdpDisconnect,
    ::testing::Values(EndCase{"ServerLogoffTool", {"--scenario", "errinfo:2"}, kReasonRemoteByServer, 2},
                      EndCase{"OtherConnection", {"--scenario", "errinfo:5"}, kReasonRemoteByServer, 5},
                      EndCase{"DeniedConnection", {"--scenario", "errinfo:7"}, kReasonRemoteByServer, 7},
                      EndCase{"LoggedOff", {"--scenario", "logoff"}, kReasonRemoteByUser, 12},
                      EndCase{"PlainClose", {"--scenario", "close"}, kReasonRemoteByUser, 12},
                      EndCase{"Dropped", {"--scenario", "drop"}, kReasonSocketClosed, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RdpControlTest, RefusedPortAndSilentServerMapToTheirReasons) {
    {
        // There is no termsrv in this test, so the address is set by hand. The socket is declared
        // before the control and therefore holds its port until the control is gone.
        LoopbackSocket closed(false);
        RdpControl control;
        ControlEvents events(control);
        control.setServer("127.0.0.1");
        control.setRDPPort(closed.port);
        control.Connect();
        ASSERT_TRUE(runUntil([&] { return events.disconnected(); }));
        EXPECT_EQ(events.reason, kReasonSocketConnectFailed);
        EXPECT_EQ(events.extendedReason, 0);
    }
    {
        // The TCP connection succeeds here and only the answer is missing, so it is the control's
        // own limit of 1500 ms that has to end the attempt, with a different reason from the
        // refused port.
        LoopbackSocket silent(true);
        RdpControl control;
        ControlEvents events(control);
        control.setServer("127.0.0.1");
        control.setRDPPort(silent.port);
        control.setConnectTimeout(1500);
        control.Connect();
        ASSERT_TRUE(runUntil([&] { return events.disconnected(); }));
        EXPECT_EQ(events.reason, kReasonConnectTimeout);
    }
}

TEST_F(RdpControlTest, DroppedSessionReconnectsOnceTheLogonIsOver) {
    Termsrv server({"--scenario", "reconnect"}, home / "cert");
    RdpControl control;
    ControlEvents events(control);
    aimAt(control, server, home);
    control.setEnableAutoReconnect(true);
    control.setAutoReconnectMaxRetries(3);
    // Reconnection is only tried once the client has said that the logon is over. This says so at
    // each connected event, as soon as the session is up.
    QObject::connect(&control, &RdpControl::connected, [&] { control.LogonCompleted(); });
    control.Connect();
    // Reconnected: a second connected event, then the shell's reconnected record.
    ASSERT_TRUE(runUntil([&] {
        return std::count(events.order.begin(), events.order.end(), "connected") == 2 &&
               !events.messages.empty() && events.messages.back().second == "Wi4HAIAAAAAAAAAAAA==";
    }));
    // The drop in between must not surface as a disconnect, because the session goes on for the
    // user.
    EXPECT_FALSE(events.disconnected());
    EXPECT_EQ(std::count(events.order.begin(), events.order.end(), "reconnecting 1/3"), 1);
    // The server confirms it from its side: the second connection was not just opened but became
    // active.
    EXPECT_FALSE(server.waitForEvent("activated", "\"connection\":2").isEmpty());
}

// A connection lost for good: during the first logon it is not tried again at all; after it,
// a few attempts within the window, then the one reason that says the session is lost.
struct LostCase {
    // The case name, used for the test as well.
    const char* name;
    const char* later;   // what termsrv does with the client's later connections
    bool logonCompleted; // the client said its first logon was over
    int attempts;        // reconnection attempts expected
};

void PrintTo(const LostCase& c, std::ostream* os) {
    *os << c.name;
}

class LostConnection : public RdpControlTest, public ::testing::WithParamInterface<LostCase> {};

TEST_P(LostConnection, EndsWithReasonLostAfterBoundedAttempts) {
    const LostCase& c = GetParam();
    // The first connection is dropped, and the later ones are served, refused or left without an
    // answer as the row says. The row that would be served is the one without attempts, so there
    // it is the control that holds back and not the server.
    Termsrv server({"--scenario", "drop", "--later-connections", c.later}, home / "cert");
    RdpControl control;
    ControlEvents events(control);
    aimAt(control, server, home);
    control.setEnableAutoReconnect(true);
    control.setAutoReconnectMaxRetries(3);
    // Three silent attempts of 2 s fill the window of 6 s exactly, so a silent server still gets
    // all three.
    control.setAutoReconnectWindow(6000, 300); // a silent server costs each attempt 2 s
    if (c.logonCompleted)
        QObject::connect(&control, &RdpControl::connected, [&] { control.LogonCompleted(); });
    // In the row without attempts this first value stays, and the time limit below then covers the
    // whole connection.
    auto start = std::chrono::steady_clock::now();
    QObject::connect(&control, &RdpControl::autoReconnecting, [&](int attempt, int) {
        if (attempt == 1)
            start = std::chrono::steady_clock::now(); // the window opens with the first attempt
    });
    control.Connect();
    // The wait is longer than the 8 s allowed below, so a run that overshoots the window fails
    // there with its message and not here as a plain timeout.
    ASSERT_TRUE(runUntil([&] { return events.disconnected(); }, std::chrono::seconds(20)));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(events.reason, kReasonSocketClosed);
    EXPECT_EQ(events.extendedReason, 0);
    std::vector<std::string> attempts;
    // Picks out the attempts by their prefix. Comparing the whole list checks the number, the
    // order and the total shown in each, from "reconnecting 1/3" to "reconnecting 3/3".
    for (const auto& e : events.order)
        if (e.rfind("reconnecting", 0) == 0)
            attempts.push_back(e);
    std::vector<std::string> expected;
    for (int i = 1; i <= c.attempts; ++i)
        expected.push_back("reconnecting " + std::to_string(i) + "/3");
    EXPECT_EQ(attempts, expected);
    // Only the first connection counts as connected: an attempt that fails must not report it.
    EXPECT_EQ(std::count(events.order.begin(), events.order.end(), "connected"), 1);
    EXPECT_LT(took, std::chrono::seconds(8)) << "the window is 6 s";
    // The server numbers the first connection 1, so attempt n is connection n + 1 and the third
    // attempt shows up as connection 4. Where no attempt is expected, connection 2 must stay away,
    // and that is watched for 300 ms only, since a wait for something absent runs its full time.
    if (c.attempts == 0)
        EXPECT_TRUE(
            server.waitForEvent("connected", "\"connection\":2", std::chrono::milliseconds(300)).isEmpty());
    else
        EXPECT_FALSE(server
                         .waitForEvent(c.later == std::string("refuse") ? "refused" : "held_silent",
                                       "\"connection\":" + std::to_string(c.attempts + 1))
                         .isEmpty())
            << server.transcript();
}

INSTANTIATE_TEST_SUITE_P(Cases, LostConnection,
                         ::testing::Values(LostCase{"DuringTheFirstLogon", "serve", false, 0},
                                           LostCase{"ServerRefusesReconnection", "refuse", true, 3},
                                           LostCase{"ServerSilentOnReconnection", "silent", true, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RdpControlTest, StopDuringAReconnectionAttemptEndsAtOnce) {
    Termsrv server({"--scenario", "drop", "--later-connections", "silent"}, home / "cert");
    // Held by a pointer so that the test can destroy the control at a chosen moment and measure
    // how long that takes.
    auto control = std::make_unique<RdpControl>();
    ControlEvents events(*control);
    aimAt(*control, server, home);
    control->setEnableAutoReconnect(true);
    QObject::connect(control.get(), &RdpControl::connected, [&] { control->LogonCompleted(); });
    control->Connect();
    // The list is checked for being empty first, as back() on an empty vector is undefined. The
    // total of 4 is the control's own default, since no maximum is set here.
    ASSERT_TRUE(runUntil([&] { return !events.order.empty() && events.order.back() == "reconnecting 1/4"; }));
    ASSERT_FALSE(server.waitForEvent("held_silent").isEmpty()); // the attempt waits for the server
    const auto start = std::chrono::steady_clock::now();
    // The server would keep the attempt waiting, so finishing within a second means that the stop
    // interrupts the attempt and does not sit out its limit.
    control.reset(); // stops and joins the worker
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(RdpControlTest, TimeTheCertificateQuestionIsOpenDoesNotCountAgainstTheConnectLimit) {
    Termsrv server({"--scenario", "idle"}, home / "cert");
    RdpControl control;
    ControlEvents events(control);
    // The user reads the question longer than the whole handshake may take, then accepts.
    struct SlowReader : CertificatePrompt {
        CertificateAnswer ask(const CertificateQuestion&) override {
            // A local event loop keeps the thread's events running for 4 s, as an open dialog
            // would. That is longer than the 3 s connect limit set below.
            QEventLoop reading;
            QTimer::singleShot(4000, &reading, &QEventLoop::quit);
            reading.exec();
            return CertificateAnswer::AcceptOnce;
        }
    } prompt;
    control.setCertificatePrompt(&prompt);
    aimAt(control, server, home);
    // aimAt makes the control accept the server's fingerprint, so it has to be cleared after that
    // call. Otherwise the prompt would never be asked.
    control.setAcceptedCertificateFingerprint({});
    control.setConnectTimeout(3000);
    control.Connect();
    // Waits for either outcome, so that a failed connection ends the wait at once and its reason
    // appears in the message below.
    ASSERT_TRUE(runUntil([&] { return events.connected || events.disconnected(); }));
    EXPECT_TRUE(events.connected) << "reason " << events.reason;
    EXPECT_FALSE(events.disconnected());
}

TEST_F(RdpControlTest, UnknownCertificateAsksAndRejectionStopsTheConnection) {
    Termsrv server({"--scenario", "idle"}, home / "cert");
    RdpControl control;
    ControlEvents events(control);
    RecordingPrompt prompt;
    control.setCertificatePrompt(&prompt);
    aimAt(control, server, home);
    control.setAcceptedCertificateFingerprint({});
    control.Connect();
    ASSERT_TRUE(runUntil([&] { return events.disconnected(); }));
    // Exactly one question, checked with ASSERT because the next lines read the first entry.
    ASSERT_EQ(prompt.asked.size(), 1u);
    // A certificate seen for the first time is unknown, not changed. The prompt gets told which of
    // the two it is.
    EXPECT_FALSE(prompt.asked[0].changed);
    EXPECT_EQ(plainFingerprint(prompt.asked[0].fingerprint), plainFingerprint(server.fingerprint()));
    EXPECT_EQ(events.reason, kReasonSecurityError);
    EXPECT_FALSE(events.connected);
}

TEST_F(RdpControlTest, TrustedCertificateConnectsSilentlyAndAChangedOneAsksAgain) {
    // The port outlives the blocks because the later servers take the first one's. The control
    // then meets the same address again, first with the same certificate and then with another,
    // which is what makes the last one changed and not merely unknown.
    int port = 0;
    {
        Termsrv server({"--scenario", "idle"}, home / "cert1");
        port = server.port();
        RdpControl control;
        ControlEvents events(control);
        RecordingPrompt prompt;
        // The answer is kept under home, which the three controls share. They have nothing else in
        // common, so the second one can only know the certificate from there.
        prompt.answer = CertificateAnswer::AcceptAndRemember;
        control.setCertificatePrompt(&prompt);
        aimAt(control, server, home);
        control.setAcceptedCertificateFingerprint({});
        control.Connect();
        ASSERT_TRUE(runUntil([&] { return events.connected; }));
        EXPECT_EQ(prompt.asked.size(), 1u);
        // Disconnecting and leaving the block ends the first server, which frees its port for the
        // next one.
        control.Disconnect();
        ASSERT_TRUE(runUntil([&] { return events.disconnected(); }));
    }
    {
        Termsrv server({"--scenario", "idle"}, home / "cert1", port); // same certificate
        RdpControl control;
        ControlEvents events(control);
        RecordingPrompt prompt; // would reject
        control.setCertificatePrompt(&prompt);
        aimAt(control, server, home);
        control.setAcceptedCertificateFingerprint({});
        control.Connect();
        ASSERT_TRUE(runUntil([&] { return events.connected; }));
        EXPECT_TRUE(prompt.asked.empty());
        control.Disconnect();
        ASSERT_TRUE(runUntil([&] { return events.disconnected(); }));
    }
    {
        Termsrv server({"--scenario", "idle"}, home / "cert2", port); // a new certificate
        RdpControl control;
        ControlEvents events(control);
        RecordingPrompt prompt;
        control.setCertificatePrompt(&prompt);
        aimAt(control, server, home);
        control.setAcceptedCertificateFingerprint({});
        control.Connect();
        // The prompt rejects by default, so the changed certificate ends the connection with the
        // security reason, even though an earlier one was remembered for this address.
        ASSERT_TRUE(runUntil([&] { return events.disconnected(); }));
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_TRUE(prompt.asked[0].changed);
        EXPECT_EQ(plainFingerprint(prompt.asked[0].fingerprint), plainFingerprint(server.fingerprint()));
        EXPECT_EQ(events.reason, kReasonSecurityError);
    }
}

// Here the fingerprint set by aimAt is left in place. The prompt would reject if asked, so the
// connection can only succeed by the setting.
TEST_F(RdpControlTest, AcceptedFingerprintSettingConnectsWithoutAsking) {
    Termsrv server({"--scenario", "idle"}, home / "cert");
    RdpControl control;
    ControlEvents events(control);
    RecordingPrompt prompt;
    control.setCertificatePrompt(&prompt);
    aimAt(control, server, home);
    control.Connect();
    ASSERT_TRUE(runUntil([&] { return events.connected; }));
    EXPECT_TRUE(prompt.asked.empty());
}

TEST_F(RdpControlTest, ReconnectingTheSameControlLoadsTheAddinAfresh) {
    Termsrv server({"--scenario", "idle", "--services", "probe"}, home / "cert");
    RdpControl control;
    aimAt(control, server, home);
    control.setPluginFolders({QString::fromStdString(binDir())});
    control.setPluginDlls("JemTestAddin.dll");
    // Opened before the first connection and held through all rounds, so the counters are not
    // reset when the control unloads the add-in between sessions.
    void* library = dlopen((binDir() + "/libJemTestAddin.so").c_str(), RTLD_NOW);
    ASSERT_NE(library, nullptr);
    auto stateOf = reinterpret_cast<const TestAddinState* (*)()>(dlsym(library, "JemTestAddinState"));
    const TestAddinState* state = stateOf();
    // Other tests in the same process may have used the add-in already, so the checks count from
    // these values and not from zero.
    const int entriesBefore = state->entryCalls, repliesBefore = state->repliesWritten;
    ControlEvents events(control);
    for (int round = 1; round <= 3; ++round) {
        // Clears the outcome of the round before, so that its reason cannot satisfy the check
        // further down.
        events.reason = -1;
        control.Connect();
        // The probe brings one reply per session, so the total must have grown by one in each
        // round. The reply also shows that the add-in works again and was not only loaded.
        ASSERT_TRUE(runUntil([&] { return state->repliesWritten == repliesBefore + round; }))
            << "round " << round;
        // One record belongs to the running session. It has to be gone after the disconnect, or
        // the records would pile up with each reconnection of the same control.
        EXPECT_EQ(rdp::AddinHost::LiveRecords(), 1u);
        control.Disconnect();
        ASSERT_TRUE(runUntil([&] { return events.disconnected(); })) << "round " << round;
        EXPECT_EQ(events.reason, kReasonLocalDisconnect);
        EXPECT_EQ(rdp::AddinHost::LiveRecords(), 0u); // nothing left behind by the session
    }
    // The entry point ran once per connection, so no session made do with the add-in set up for an
    // earlier one.
    EXPECT_EQ(state->entryCalls - entriesBefore, 3);
    dlclose(library);
}
