/*
 * Feeds session event codes into a TSessionEventHandler and compares what it does with an expected
 * log, in exact order. The fixture wires the handler to fakes: one FakeSession records window,
 * progress and connection actions as short strings and holds the pending waits,
 * RecordingMessageBoxes keeps the boxes shown, and FakeTimer stands for the logon timer. No real
 * time passes: waits run out when a test calls elapse or elapseAll, and the timer fires on tick.
 * Tests usually bring the handler to a starting state, clear the log, raise the event under test
 * and then read log, boxes and timer.
 */
#include "SessionEventHandler.h"
#include "ClientFakes.h"
#include "LaunchDescriptor.h"
#include "RecordingMessageBoxes.h"

#include <gtest/gtest.h>

namespace jem::test {
namespace {

// The members are shared by the whole test body, so tests that loop or raise a second round clear
// session.log and boxes.boxes first; otherwise entries of the earlier round would be compared too.
class SessionEvents : public ::testing::Test {
protected:
    // The body runs after handler was built, and several tests change launch later still. This
    // works because the handler reads the launch data when an event needs it. The three values
    // reappear literally in disconnection(), so change both together.
    SessionEvents() {
        launch.Session.Server_Name = "TS1";
        launch.Session.ServerHost = "ts1.example";
        launch.Session.ServerPort = 3389;
        // timer.tick() reaches the handler through this callback, so a tick has the effect of the
        // logon timer running out.
        timer.setHandler([this] { handler.TimerLogonTimer(); });
    }
    QString text(const char* key) const { return QString::fromStdString(language->GetText(key)); }
    // A message of the connection's end: its text, then the server it was to.
    QString disconnection(const char* key) const { return text(key) + "\nServer: TS1 (ts1.example:3389)"; }
    // Each event is handed over before the next is raised, without any wait running out between
    // them. Events raised after kEventShellStarted would therefore arrive during its first wait
    // and be held back.
    void raise(std::initializer_list<std::pair<uint16_t, int32_t>> events) {
        for (auto [code, parameter] : events)
            handler.HandleSessionEvent(code, parameter);
    }
    // The events of a launch that goes well up to the logon.
    void upToLogon() {
        // Also leaves the logon timer running, since the shell check starts it and the logon does
        // not stop it.
        raise({{kEventConnecting, 0}, {kEventConnected, 0}, {kEventShellCheck, 0}, {kEventLogonOK, 0}});
    }

    TLaunchDescriptor launch{};
    std::unique_ptr<TLanguageStyle> language = shippedLanguage();
    RecordingMessageBoxes boxes;
    FakeSession session;
    FakeTimer timer;
    // Declared last because it is built from the members above: they exist before it and outlive
    // it. The session is passed twice, as one fake fills two of the handler's roles and so logs
    // both in one common order.
    TSessionEventHandler handler{{launch, *language, boxes, session, session, timer}};
};

TEST_F(SessionEvents, GoodLaunchInWindowModeMovesProgressAndShowsTheSession) {
    raise({{kEventConnecting, 0},
           {kEventConnected, 0},
           {kEventShellCheck, 0},
           {kEventLogonOK, 0},
           {kEventShellStarting, 0},
           {kEventShellStarted, 0}});
    // kEventShellStarted has only begun at this point; its remaining steps run as the two waits
    // run out.
    session.elapseAll();
    // By event: connecting ends at the first "show", connected at "register", the shell check at
    // the second "hidebar-timer", the logon at "allow-reconnect", shell starting at the first
    // "region show -". The rest, from "busy" to "normal", is shell started. In this mode the
    // progress is already hidden while the shell starts, and hidden again at the end.
    const QStringList expected{"status JEMConnecting",
                               "progress 15",
                               "show",
                               "status JEMConnected",
                               "progress 40",
                               "register",
                               "hidebar-timer",
                               "show",
                               "progress 50",
                               "status JEMReadyAuth",
                               "hidebar-timer",
                               "status JEMLogonOK",
                               "progress 80",
                               "allow-reconnect",
                               "status JEMLoadShell",
                               "progress 90",
                               "hide",
                               "region show -",
                               "busy",
                               "pause 200",
                               "status JEMStartingShellOK",
                               "progress 95",
                               "repaint",
                               "open-share",
                               "pause 200",
                               "progress 100",
                               "region show -",
                               "hide",
                               "bar",
                               "normal"};
    EXPECT_EQ(session.log, expected);
    EXPECT_TRUE(boxes.boxes.empty());
    // The shell check is what starts the timer, once per launch.
    EXPECT_EQ(timer.starts, 1);
    EXPECT_TRUE(handler.loggedOn());
    EXPECT_EQ(handler.lastEvent(), kEventShellStarted);
}

TEST_F(SessionEvents, SeamlessAndFullScreenKeepTheProgressUntilTheShellHasStarted) {
    // Both modes run on the same handler, so the mode has to be read anew from the launch data at
    // each event.
    for (int mode : {1, 3}) {
        launch.Session.Screen_FULL = mode;
        session.log.clear();
        raise({{kEventShellStarting, 0}, {kEventShellStarted, 0}});
        session.elapseAll();
        // "busy" directly after "progress 90" is the point: in window mode "hide" and "region show
        // -" come between them, here the progress stays up.
        EXPECT_EQ(session.log.mid(0, 3), (QStringList{"status JEMLoadShell", "progress 90", "busy"})) << mode;
        // Of the two modes, 3 shows the region with "hide" as its second part, 1 with "-".
        EXPECT_TRUE(session.log.contains(mode == 3 ? "region show hide" : "region show -")) << mode;
        EXPECT_EQ(session.log.mid(session.log.size() - 3), (QStringList{"hide", "bar", "normal"})) << mode;
    }
}

// Checks the timing to the millisecond: steps are due 200 ms after the event and 200 ms after
// that. Stopping at 199 proves that nothing runs early, and one more millisecond that nothing runs
// late.
TEST_F(SessionEvents, ShellStartedWaitsWithoutHoldingTheCaller) {
    upToLogon();
    session.log.clear();
    handler.HandleSessionEvent(kEventShellStarted, 0);
    // Back to the event loop at once, busy, with the first wait pending.
    EXPECT_EQ(session.log, (QStringList{"busy", "pause 200"}));
    EXPECT_TRUE(handler.shellStartedRunning());
    session.elapse(199);
    // Still the two entries "busy" and "pause 200". The first batch adds five, which makes the 7
    // expected during the second wait.
    EXPECT_EQ(session.log.size(), 2);
    session.elapse(1);
    EXPECT_EQ(session.log.mid(2), (QStringList{"status JEMStartingShellOK", "progress 95", "repaint",
                                               "open-share", "pause 200"}));
    session.elapse(199);
    EXPECT_EQ(session.log.size(), 7);
    session.elapse(1);
    EXPECT_EQ(session.log.mid(7), (QStringList{"progress 100", "region show -", "hide", "bar", "normal"}));
    EXPECT_FALSE(handler.shellStartedRunning());
    // No wait may be left over, or a later elapse would run steps of a sequence that has ended.
    EXPECT_TRUE(session.due.empty());
    // Done, the next event is handled at once.
    session.log.clear();
    handler.HandleSessionEvent(kEventReconnected, 0);
    // value(0) gives an empty string if nothing was logged, so a held-back event fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(session.log.value(0), "open-share");
}

// Session events that arrive during the waits of shell started.
struct DuringShellStartedCase {
    // Becomes the last part of the test's name, so it must be unique in its list and hold only
    // letters, digits or underscores.
    const char* name;
    // Below 200 falls in the first wait, from 200 to below 400 in the second. At 100 only "busy"
    // and "pause 200" are logged, at 250 or 300 the first batch of steps as well.
    int atMs; // after shell started, when they arrive
    std::vector<std::pair<uint16_t, int32_t>> meanwhile;
    QStringList afterSteps; // what follows the steps of shell started
    // The last event really handled, which need not be the last one raised: an event dropped
    // because the form closed does not count.
    uint16_t lastEvent;
};

class EventsDuringShellStarted : public SessionEvents,
                                 public ::testing::WithParamInterface<DuringShellStartedCase> {};

TEST_P(EventsDuringShellStarted, AreHandledAfterItsStepsInTheirOrder) {
    const DuringShellStartedCase& c = GetParam();
    upToLogon();
    // Picks the message for the case that disconnects with reason 3; the events themselves carry
    // only the plain reason.
    session.extendedReason = 1;
    session.log.clear();
    handler.HandleSessionEvent(kEventShellStarted, 0);
    session.elapse(c.atMs);
    // Taken after the time has passed, so steps that were due by then are not mistaken for
    // handling of the new events.
    const qsizetype before = session.log.size();
    for (auto [code, parameter] : c.meanwhile)
        handler.HandleSessionEvent(code, parameter);
    EXPECT_EQ(session.log.size(), before) << "nothing handled during the wait";
    // Runs out the waits left and also those begun by a held-back event: a second shell started
    // brings two more pauses of its own.
    session.elapseAll();
    const QStringList steps{"busy",        "pause 200",    "status JEMStartingShellOK",
                            "progress 95", "repaint",      "open-share",
                            "pause 200",   "progress 100", "region show -",
                            "hide",        "bar",          "normal"};
    // Joined to one string so that a failure prints both orders as readable text. The full list of
    // steps must come first, whatever arrived meanwhile.
    EXPECT_EQ(session.log.mid(0, steps.size()).join(", ").toStdString(), steps.join(", ").toStdString());
    EXPECT_EQ(session.log.mid(steps.size()).join(", ").toStdString(), c.afterSteps.join(", ").toStdString());
    EXPECT_EQ(handler.lastEvent(), c.lastEvent);
    EXPECT_FALSE(handler.shellStartedRunning());
}

INSTANTIATE_TEST_SUITE_P(
    Order, EventsDuringShellStarted,
    ::testing::Values(
        // Logged off in the first wait: the session ends hidden, not shown again by the steps.
        DuringShellStartedCase{"LoggedOffInTheFirstWait",
                               100,
                               {{kEventLoggedOff, 0}},
                               {"release-ipc", "region - -", "hide", "bar-logged-off"},
                               kEventLoggedOff},
        // Closed by the server in the second wait, then logged off: the box, then the end;
        // the logged-off event dies with the form.
        DuringShellStartedCase{"DisconnectedInTheSecondWait",
                               300,
                               {{kEventDisconnected, 3}, {kEventLoggedOff, 0}},
                               {"release-ipc", "release-bar", "unregister", "close"},
                               kEventDisconnected},
        // An application handed over starts its shell again: its own steps follow.
        DuringShellStartedCase{"ShellStartedAgain",
                               250,
                               {{kEventShellStarted, 0}},
                               {"busy", "pause 200", "status JEMStartingShellOK", "progress 95", "repaint",
                                "open-share", "pause 200", "progress 100", "region show -", "hide", "bar",
                                "normal"},
                               kEventShellStarted}),
    [](const auto& info) { return std::string(info.param.name); });

// A closed form must stop the remaining steps, yet the cursor set by "busy" still has to go back
// to "normal". Otherwise the busy cursor would outlast the sequence.
TEST_F(SessionEvents, ClosingDuringShellStartedRunsNoLaterStepAndRestoresTheCursor) {
    for (int atMs : {100, 300}) {
        // A new handler for each moment of closing, so the second round does not start with state
        // left by the first.
        TSessionEventHandler events{{launch, *language, boxes, session, session, timer}};
        session.log.clear();
        events.HandleSessionEvent(kEventShellStarted, 0);
        session.elapse(atMs);
        session.closeMainForm(); // the user closes the client
        // Arrives while a wait is pending, so it is held back. As the form is gone it must be
        // dropped, not handled when the wait ends.
        events.HandleSessionEvent(kEventLoggedOff, 0);
        const qsizetype closedAt = session.log.size();
        session.elapseAll();
        // A lone "normal" proves both halves: no step of shell started ran, and neither did the
        // held-back logged-off event, which would have added "release-ipc" and more.
        EXPECT_EQ(session.log.mid(closedAt), (QStringList{"normal"})) << atMs;
        // Compares whole entries, so "release-bar" or "bar-logged-off" would not count as "bar".
        EXPECT_FALSE(session.log.contains("bar")) << atMs;
        EXPECT_FALSE(events.shellStartedRunning());
    }
    // The handler gone during the waits (the client ended): the cursor is restored, no step runs.
    session.log.clear();
    {
        TSessionEventHandler events{{launch, *language, boxes, session, session, timer}};
        events.HandleSessionEvent(kEventShellStarted, 0);
    }
    // The pending wait lives in the session and outlives the handler. When it runs out it must not
    // touch the destroyed handler, but still has to restore the cursor.
    session.elapseAll();
    EXPECT_EQ(session.log, (QStringList{"busy", "pause 200", "normal"}));
}

// Results 2, 3 and 4 each have a message of their own; 9 has none but closes the client all the
// same.
TEST_F(SessionEvents, FailedShellChecksShowTheirMessageAndClose) {
    struct Case {
        int result;
        const char* key; // nullptr: no message
    };
    for (const Case& c : {Case{2, "JEMSecurityOut"}, Case{3, "JEMBadProtocol"}, Case{4, "JEMFileTTLTimeOut"},
                          Case{9, nullptr}}) {
        boxes.boxes.clear();
        session.log.clear();
        // Set again in each round because the close releases the bar, and "release-bar" is logged
        // only while there is one.
        session.bar = true;
        handler.HandleSessionEvent(kEventShellCheck, c.result);
        // Stops the test on a wrong count, so boxes[0] below is never read from an empty list.
        ASSERT_EQ(boxes.boxes.size(), c.key ? 1u : 0u) << c.result;
        if (c.key) {
            EXPECT_EQ(boxes.boxes[0].text, text(c.key));
            EXPECT_EQ(boxes.boxes[0].caption, text("ErrorCap"));
            EXPECT_EQ(boxes.boxes[0].icon, MessageIcon::Warning);
        }
        EXPECT_EQ(session.log, (QStringList{"hidebar-timer", "release-bar", "close", "hidebar-timer"}))
            << c.result;
        // A failed check leads to no logon, so there is nothing to time.
        EXPECT_EQ(timer.starts, 0);
    }
}

// Here the logon came before the shell check. There is no logon left to wait for, so the check
// hides the progress instead of moving it to 50.
TEST_F(SessionEvents, ShellCheckAfterLogonClosesTheProgressWithoutTimer) {
    raise({{kEventConnecting, 0}, {kEventConnected, 0}, {kEventLogonOK, 0}});
    session.log.clear();
    handler.HandleSessionEvent(kEventShellCheck, 0);
    EXPECT_EQ(session.log, (QStringList{"hidebar-timer", "hide", "hidebar-timer"}));
    EXPECT_EQ(timer.starts, 0);
}

TEST_F(SessionEvents, LogonTimeOutClosesWithItsMessage) {
    raise({{kEventConnecting, 0}, {kEventConnected, 0}, {kEventShellCheck, 0}});
    ASSERT_TRUE(timer.isActive());
    timer.tick(); // 60 seconds later
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, text("JEMAuthLogonErr"));
    EXPECT_TRUE(session.closed());
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(handler.lastEvent(), kEventLogonTimeout);
}

// With App_type_mode 1 the same timeout gives neither message nor close, so hiding the progress is
// the only thing that ends its display.
TEST_F(SessionEvents, LogonTimeOutOfATypeOneApplicationHidesTheWindowAndItsProgress) {
    launch.Session.App_type_mode = 1;
    raise({{kEventConnecting, 0}, {kEventConnected, 0}, {kEventShellCheck, 0}});
    session.log.clear();
    timer.tick();
    // The progress window does not stay at "Logging on to the server..." for good.
    EXPECT_EQ(session.log, (QStringList{"region show hide", "hide"}));
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_FALSE(session.closed());
}

// The time limit counts from the first check; restarting it would let repeated checks put off the
// timeout.
TEST_F(SessionEvents, LaterShellChecksDoNotRestartTheLogonTimer) {
    raise({{kEventConnecting, 0}, {kEventConnected, 0}, {kEventShellCheck, 0}, {kEventShellCheck, 0}});
    EXPECT_EQ(timer.starts, 1);
    EXPECT_TRUE(timer.isActive());
}

// After the logon a tick neither reports a timeout nor stops the timer, in contrast to
// LogonTimeOutClosesWithItsMessage, where the logon is still awaited.
TEST_F(SessionEvents, LogonTimerKeepsRunningOnceTheShellMovedOn) {
    upToLogon();
    timer.tick();
    EXPECT_TRUE(timer.isActive());
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_FALSE(session.closed());
}

// One way for a connection to end. The message depends on more than the reason: 3 gives four
// different texts for the extended values 1, 7, 99 and 5000, and 0x108 is silent before the
// shell's check but reported after it.
struct DisconnectCase {
    const char* name;
    bool afterShell; // the shell reported its check before the disconnection
    int reason;
    int extended;
    const char* key; // nullptr: no message
    // Independent of the message: a local disconnect closes without one, while the early 0x108
    // shows nothing and leaves the client open.
    bool closes;
};

class Disconnections : public SessionEvents, public ::testing::WithParamInterface<DisconnectCase> {};

TEST_P(Disconnections, ShowTheReasonAndEndOrStay) {
    const DisconnectCase& c = GetParam();
    raise({{kEventConnecting, 0}, {kEventConnected, 0}});
    if (c.afterShell)
        raise({{kEventShellCheck, 0}});
    // A disconnection without a message must leave lastEvent() as it was, so the value is kept for
    // comparison.
    const uint16_t before = handler.lastEvent();
    session.bar = true;
    session.extendedReason = c.extended;
    session.log.clear();
    handler.HandleSessionEvent(kEventDisconnected, c.reason);

    // These three come first for each reason, even where the client stays open; "close" can only
    // follow them.
    EXPECT_EQ(session.log.mid(0, 3), (QStringList{"release-ipc", "release-bar", "unregister"}));
    // Where the shell had reported, the timer was running and has to be stopped, or it would later
    // report a logon timeout for a connection that has ended.
    EXPECT_FALSE(timer.isActive());
    ASSERT_EQ(boxes.boxes.size(), c.key ? 1u : 0u);
    if (c.key) {
        EXPECT_EQ(boxes.boxes[0].text, disconnection(c.key));
        EXPECT_EQ(boxes.boxes[0].caption, text("sInfoCaption"));
        EXPECT_EQ(boxes.boxes[0].icon, MessageIcon::Warning);
        EXPECT_EQ(handler.lastEvent(), kEventDisconnected);
    } else {
        EXPECT_EQ(handler.lastEvent(), before);
    }
    EXPECT_EQ(session.closed(), c.closes);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, Disconnections,
    ::testing::Values(
        // Lost for good (the control tried again, or the first logon was not over): said once.
        DisconnectCase{"LostBeforeTheShellSpoke", false, 0x904, 0, "L_ErrMsg_Text", true},
        DisconnectCase{"TimedOutBeforeTheShellSpoke", false, 0x108, 0, nullptr, false},
        DisconnectCase{"LocalDisconnect", true, 1, 0, nullptr, true},
        DisconnectCase{"LoggedOffInside", true, 2, 12, nullptr, true},
        DisconnectCase{"ClientClosed", true, 0xB08, 0, nullptr, true},
        DisconnectCase{"OtherConnection", true, 2, 5, "L_DisconnectByOtherConnection_ErrorMessage", true},
        DisconnectCase{"ServerTool", true, 3, 1, "L_DisconnectRemoteByServerTool_ErrorMessage", true},
        DisconnectCase{"DeniedByServer", true, 3, 7, "L_ServerDeniedConnection_ErrorMessage", true},
        DisconnectCase{"ExtendedUnknown", true, 3, 99, "L_ErrMsg_Text", true},
        DisconnectCase{"ExtendedAbove4096", true, 3, 5000, "L_ProtocolErrWITHCODE_ErrorMessage", true},
        DisconnectCase{"Lost", true, 0x904, 0, "L_ErrMsg_Text", true},
        DisconnectCase{"TimedOut", true, 0x108, 0, "L_ConnectionTimeout_ErrorMessage", true},
        DisconnectCase{"NoInfo", true, 0, 0, "L_ErrMsg_Text", true},
        DisconnectCase{"ProtocolError", true, 0x2904, 0, "L_ProtocolErr_ErrorMessage", true},
        DisconnectCase{"Unlisted", true, 0x999, 0, "L_InternalErr_ErrorMessage", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A box waits in an event loop of its own, and session events reach the client meanwhile.
struct EventInsideBoxCase {
    const char* name;
    std::pair<uint16_t, int32_t> first;                  // its box is open when...
    std::vector<std::pair<uint16_t, int32_t>> meanwhile; // ...these arrive
    bool formStaysOpen;
    std::vector<const char*> boxes; // text keys, in the order shown
    QStringList log;
};

class EventsInsideABox : public SessionEvents, public ::testing::WithParamInterface<EventInsideBoxCase> {};

// The handler must not start a second event inside the first one's box. Events arriving then are
// held until the first is finished, and dropped if it closed the form.
TEST_P(EventsInsideABox, WaitForTheHandledOneAndGoWithTheForm) {
    const EventInsideBoxCase& c = GetParam();
    raise({{kEventConnecting, 0}, {kEventConnected, 0}, {kEventShellCheck, 0}});
    session.bar = true;
    session.extendedReason = 1;
    // When true, a close is logged but the form remains, which lets the held events be handled
    // after it.
    session.formStaysOpen = c.formStaysOpen;
    session.log.clear();
    // Plays the box's own event loop by raising events while HandleSessionEvent is still running.
    // It acts for the first box only: the second case shows two boxes, yet its log has one
    // "box-open".
    boxes.whileShown = [&] {
        session.log << "box-open";
        for (auto [code, parameter] : c.meanwhile)
            handler.HandleSessionEvent(code, parameter);
        session.log << "box-closed";
    };
    handler.HandleSessionEvent(c.first.first, c.first.second);
    QStringList shown;
    for (const auto& box : boxes.boxes)
        shown << box.text;
    QStringList expected;
    // Keys starting with "L_" are disconnection messages and carry the server line; the shell
    // check's messages are the bare text.
    for (const char* key : c.boxes)
        expected << (QString(key).startsWith("L_") ? disconnection(key) : text(key));
    EXPECT_EQ(shown.join(" | ").toStdString(), expected.join(" | ").toStdString());
    EXPECT_EQ(session.log.join(", ").toStdString(), c.log.join(", ").toStdString());
    // Done with them, the handler takes the next event at once.
    session.log.clear();
    handler.HandleSessionEvent(kEventReconnected, 0);
    EXPECT_EQ(session.log.value(0), "open-share");
}

// Nothing may stand between "box-open" and "box-closed", and the shell check's closing
// "hidebar-timer" precedes what the held events log. In the second case the check has already
// released the bar, so logging off adds no "bar-logged-off" and the disconnection no
// "release-bar".
INSTANTIATE_TEST_SUITE_P(Order, EventsInsideABox,
                         ::testing::Values(
                             // The security check's box is open when the server closes the connection: the
                             // client ends with the one message, the closing is not handled inside the box.
                             EventInsideBoxCase{"CloseInsideTheSecurityCheckBox",
                                                {kEventShellCheck, 2},
                                                {{kEventDisconnected, 3}},
                                                false,
                                                {"JEMSecurityOut"},
                                                {"hidebar-timer", "box-open", "box-closed", "release-bar",
                                                 "close", "hidebar-timer"}},
                             // Where the form stays open, what arrived is handled afterwards, in its order.
                             EventInsideBoxCase{
                                 "HandledAfterwardsInOrder",
                                 {kEventShellCheck, 3},
                                 {{kEventLoggedOff, 0}, {kEventDisconnected, 3}},
                                 true,
                                 {"JEMBadProtocol", "L_DisconnectRemoteByServerTool_ErrorMessage"},
                                 {"hidebar-timer", "box-open", "box-closed", "release-bar", "close",
                                  "hidebar-timer", "release-ipc", "region - -", "hide", "release-ipc",
                                  "unregister", "close"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A server refused before any session: the message says which server it was.
TEST_F(SessionEvents, TheServerNotRespondingIsNamed) {
    raise({{kEventConnecting, 0}, {kEventDisconnected, 0x204}});
    ASSERT_EQ(boxes.boxes.size(), 1u);
    // Written out instead of looked up, so this also pins the wording of the shipped text and the
    // layout of the server line.
    EXPECT_EQ(boxes.boxes[0].text, "The server is not responding.\nServer: TS1 (ts1.example:3389)");
    EXPECT_TRUE(session.closed());

    // Without a name, by its address.
    launch.Session.Server_Name = " ";
    boxes.boxes.clear();
    raise({{kEventConnecting, 0}, {kEventDisconnected, 0x204}});
    ASSERT_EQ(boxes.boxes.size(), 1u);
    // A name of one blank counts as no name: host and port then stand alone, without brackets.
    EXPECT_EQ(boxes.boxes[0].text, "The server is not responding.\nServer: ts1.example:3389");
}

// The user answered the certificate's question "do not connect": the connection ends because
// of that answer, which the message says, not because of a security error.
TEST_F(SessionEvents, ACertificateTheUserRefusedIsNoSecurityError) {
    // The reason 0x406 is the same in both halves of the test; this flag alone decides between the
    // two messages.
    session.certificateRefused = true;
    raise({{kEventConnecting, 0}, {kEventDisconnected, 0x406}});
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, disconnection("CertRefused"));
    // Makes sure the two keys have different texts, without which the comparison above could not
    // tell them apart.
    EXPECT_NE(boxes.boxes[0].text, disconnection("L_SecurityErr_ErrorMessage"));
    EXPECT_TRUE(session.closed());

    session.certificateRefused = false;
    boxes.boxes.clear();
    raise({{kEventConnecting, 0}, {kEventDisconnected, 0x406}});
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, disconnection("L_SecurityErr_ErrorMessage"));
}

TEST_F(SessionEvents, FatalErrorShowsItsCode) {
    handler.HandleSessionEvent(kEventFatalError, 7);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    // The event's parameter takes the place of %d in the text.
    EXPECT_EQ(boxes.boxes[0].text, text("JEM_UnKnowError").replace("%d", "7"));
    EXPECT_EQ(boxes.boxes[0].caption, text("ErrorCap"));
    EXPECT_TRUE(session.closed());
}

// Logging off hides the session but leaves the client open, unlike a disconnection with a message.
TEST_F(SessionEvents, LoggedOffHidesAndMarksTheBar) {
    upToLogon();
    session.bar = true;
    session.log.clear();
    handler.HandleSessionEvent(kEventLoggedOff, 0);
    EXPECT_EQ(session.log.mid(0, 3), (QStringList{"release-ipc", "region - -", "hide"}));
    // Guards the index 3 below and shows that nothing follows the bar's mark.
    ASSERT_EQ(session.log.size(), 4);
    EXPECT_EQ(session.log[3], "bar-logged-off");
    EXPECT_FALSE(session.closed());
}

// Shares steps with shell started but has no "busy" and no pause, so it is complete when the call
// returns. It also logs no "bar", which shell started does.
TEST_F(SessionEvents, ReconnectedShowsTheSessionAgainWithoutABar) {
    handler.HandleSessionEvent(kEventReconnected, 0);
    EXPECT_EQ(session.log, (QStringList{"open-share", "status JEMStartingShellOK", "progress 100",
                                        "region show -", "hide"}));
}

} // namespace
} // namespace jem::test
