// The clipboard bridge between the desktop's clipboard and a fake server: FreeRDP's cliprdr
// client context with its outgoing calls recorded, the server's messages handed to the bridge
// as FreeRDP's worker hands them, and a fake keyboard focus.

#include "ClipboardBridge.h"
#include "RdpTestSupport.h"
#include "RemoteClipboardData.h"
#include "SessionFocus.h"
#include "SessionWindow.h"

#include <QClipboard>
#include <QMimeData>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace jem;
using namespace jem::rdp;
using namespace jem::test;

namespace {

constexpr uint32_t kUnicodeText = 13;
const ClipboardFormat kHtml{0xC0A0, "HTML Format"};

QByteArray unicodeText(const QString& text) {
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2) + QByteArray(2, '\0');
}

class FakeFocus : public SessionFocus {
public:
    bool inSession() const override { return in_; }
    void set(bool in) {
        in_ = in;
        emit changed(in);
    }

private:
    bool in_ = false;
};

// What the server receives from the client's clipboard channel.
class FakeServer {
public:
    FakeServer() {
        context.handle = this;
        context.ClientCapabilities = [](CliprdrClientContext*, const CLIPRDR_CAPABILITIES*) -> UINT {
            return 0;
        };
        context.ClientFormatListResponse = [](CliprdrClientContext*,
                                              const CLIPRDR_FORMAT_LIST_RESPONSE*) -> UINT { return 0; };
        context.ClientFormatList = [](CliprdrClientContext* c, const CLIPRDR_FORMAT_LIST* list) -> UINT {
            std::vector<uint32_t> ids;
            for (UINT32 i = 0; i < list->numFormats; ++i)
                ids.push_back(list->formats[i].formatId);
            std::lock_guard lock(of(c).mutex_);
            of(c).lists_.push_back(ids);
            return 0;
        };
        context.ClientFormatDataRequest = [](CliprdrClientContext* c,
                                             const CLIPRDR_FORMAT_DATA_REQUEST* r) -> UINT {
            {
                std::lock_guard lock(of(c).mutex_);
                ++of(c).requests_;
            }
            if (of(c).onRequest)
                of(c).onRequest(r->requestedFormatId);
            return 0;
        };
        // On the bridge's conversion thread.
        context.ClientFormatDataResponse = [](CliprdrClientContext* c,
                                              const CLIPRDR_FORMAT_DATA_RESPONSE* r) -> UINT {
            std::optional<QByteArray> answer;
            if (r->common.msgFlags & CB_RESPONSE_OK)
                answer = QByteArray(reinterpret_cast<const char*>(r->requestedFormatData), r->common.dataLen);
            std::lock_guard lock(of(c).mutex_);
            of(c).answers_.push_back(answer);
            return 0;
        };
    }

    std::vector<std::vector<uint32_t>> lists() {
        std::lock_guard lock(mutex_);
        return lists_;
    }
    int requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::vector<std::optional<QByteArray>> answers() {
        std::lock_guard lock(mutex_);
        return answers_;
    }

    CliprdrClientContext context{};
    // Called on the GUI thread, inside the bridge's request.
    std::function<void(uint32_t formatId)> onRequest;

private:
    static FakeServer& of(CliprdrClientContext* c) { return *static_cast<FakeServer*>(c->handle); }

    std::mutex mutex_;
    std::vector<std::vector<uint32_t>> lists_;
    int requests_ = 0;
    std::vector<std::optional<QByteArray>> answers_;
};

class ClipboardBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        testApp();
        clipboard()->clear();
        gate.open = true;
        bridge = std::make_unique<ClipboardBridge>(gate, focus);
        bridge->channel().attach(&server.context);
        bridge->clipboardReady();
        ASSERT_TRUE(runUntil([&] { return server.lists().size() == 1; }));
    }
    void TearDown() override {
        bridge.reset();
        QCoreApplication::processEvents();
        clipboard()->clear();
    }
    static QClipboard* clipboard() { return QGuiApplication::clipboard(); }
    static bool holdsServerData() {
        return qobject_cast<const RemoteClipboardData*>(clipboard()->mimeData()) != nullptr;
    }
    // The server announces `formats` and the bridge has handled them.
    void serverAnnounces(std::vector<ClipboardFormat> formats) {
        bridge->serverFormats(std::move(formats));
        QCoreApplication::processEvents();
    }
    // The server's clipboard on the desktop, after a copy made in the session.
    const QMimeData* copiedInSession(std::vector<ClipboardFormat> formats) {
        focus.set(true);
        serverAnnounces(std::move(formats));
        EXPECT_TRUE(holdsServerData());
        return clipboard()->mimeData();
    }

    ChannelGate gate;
    FakeFocus focus;
    FakeServer server;
    std::unique_ptr<ClipboardBridge> bridge;
};

// A paste waits for the server in a local event loop; a format list the server sends meanwhile
// replaces the desktop's clipboard only after the paste has returned, and the data the paste
// asked for is its answer.
TEST_F(ClipboardBridgeTest, APasteKeepsItsDataWhenTheServerAnnouncesDuringTheWait) {
    const QMimeData* offered = copiedInSession({{kUnicodeText, {}}});
    bool reading = false, deletedWhileRead = false;
    QObject::connect(offered, &QObject::destroyed, [&] { deletedWhileRead = reading; });
    server.onRequest = [&](uint32_t) {
        bridge->serverFormats({{kUnicodeText, {}}, kHtml}); // a program on the server copies again
        bridge->serverData(true, unicodeText("first copy"));
    };

    reading = true;
    const QString pasted = offered->text();
    reading = false;
    EXPECT_FALSE(deletedWhileRead) << "the data was deleted while the paste read it";
    EXPECT_EQ(pasted, "first copy");

    // Then the newer list is the desktop's clipboard.
    ASSERT_TRUE(runUntil([&] { return holdsServerData() && clipboard()->mimeData()->hasHtml(); }));
}

// The session ends while a paste waits: the paste gets nothing and the server's data leaves the
// desktop once the paste has returned.
TEST_F(ClipboardBridgeTest, ASessionEndingDuringAPasteLeavesNothingBehind) {
    const QMimeData* offered = copiedInSession({{kUnicodeText, {}}});
    bool reading = false, deletedWhileRead = false;
    QObject::connect(offered, &QObject::destroyed, [&] { deletedWhileRead = reading; });
    server.onRequest = [&](uint32_t) {
        QMetaObject::invokeMethod(
            qApp, [&] { bridge.reset(); }, Qt::QueuedConnection);
    };

    reading = true;
    const QString pasted = offered->text();
    reading = false;
    EXPECT_FALSE(deletedWhileRead) << "the data was deleted while the paste read it";
    EXPECT_TRUE(pasted.isEmpty());
    ASSERT_TRUE(runUntil([] { return !holdsServerData(); }));
}

TEST_F(ClipboardBridgeTest, TheDesktopsClipboardCrossesOnlyWhileASessionWindowHasTheFocus) {
    // The list the protocol expects at the start names nothing while the user is elsewhere.
    EXPECT_EQ(server.lists().back(), std::vector<uint32_t>{});

    clipboard()->setText("password from another program");
    QCoreApplication::processEvents();
    EXPECT_EQ(server.lists().size(), 1u) << "announced without the focus";
    bridge->serverRequests(kUnicodeText);
    ASSERT_TRUE(runUntil([&] { return server.answers().size() == 1; }));
    EXPECT_FALSE(server.answers()[0].has_value()) << "answered without the focus";

    // The user clicks into the session: the clipboard is announced, and a paste there gets it.
    focus.set(true);
    ASSERT_TRUE(runUntil([&] { return server.lists().size() == 2; }));
    EXPECT_EQ(server.lists().back(), std::vector<uint32_t>{kUnicodeText});
    bridge->serverRequests(kUnicodeText);
    ASSERT_TRUE(runUntil([&] { return server.answers().size() == 2; }));
    EXPECT_EQ(server.answers()[1], unicodeText("password from another program"));

    // While the user works in the session, a copy there is announced at once.
    clipboard()->setText("copied while in the session");
    ASSERT_TRUE(runUntil([&] { return server.lists().size() == 3; }));

    // Back elsewhere: nothing more crosses.
    focus.set(false);
    clipboard()->setText("second password");
    bridge->serverRequests(kUnicodeText);
    ASSERT_TRUE(runUntil([&] { return server.answers().size() == 3; }));
    EXPECT_FALSE(server.answers()[2].has_value());
    EXPECT_EQ(server.lists().size(), 3u);
}

TEST_F(ClipboardBridgeTest, TheServersClipboardBecomesTheDesktopsOnlyForACopyInTheSession) {
    clipboard()->setText("IBAN copied here");
    serverAnnounces({{kUnicodeText, {}}});
    EXPECT_FALSE(holdsServerData());
    EXPECT_EQ(clipboard()->text(), "IBAN copied here");

    // A copy in the remote program, then the user pastes elsewhere.
    const QMimeData* offered = copiedInSession({{kUnicodeText, {}}, kHtml});
    server.onRequest = [&](uint32_t) { bridge->serverData(true, unicodeText("copied there")); };
    focus.set(false);
    EXPECT_EQ(offered->text(), "copied there");

    // The server's clipboard changes while the user is elsewhere: the desktop keeps the copy,
    // but only what already crossed; the new clipboard's data is not asked for in its name.
    serverAnnounces({{kUnicodeText, {}}, kHtml});
    ASSERT_EQ(clipboard()->mimeData(), offered);
    const int requests = server.requests();
    EXPECT_EQ(offered->formats(), QStringList{"text/plain"});
    EXPECT_EQ(offered->text(), "copied there");
    EXPECT_TRUE(offered->html().isEmpty());
    EXPECT_EQ(server.requests(), requests);
}

// The real focus: a marked window that has the keyboard, not any window of the program.
TEST(SessionWindowFocus, FollowsTheActiveWindow) {
    testApp();
    QWidget local, session;
    MarkSessionWindow(session);
    WindowSessionFocus focus;
    std::vector<bool> changes;
    QObject::connect(&focus, &SessionFocus::changed, [&](bool in) { changes.push_back(in); });
    local.show();
    session.show();
    session.activateWindow();
    ASSERT_TRUE(runUntil([&] { return focus.inSession(); }));
    local.activateWindow();
    ASSERT_TRUE(runUntil([&] { return !focus.inSession(); }));
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

} // namespace
