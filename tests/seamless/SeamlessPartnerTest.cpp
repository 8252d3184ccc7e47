// libDobrel.so in the process, with a host of the test's own behind a form: the entry binds
// only through a host, each remote window becomes a local top-level window at the remote place
// showing exactly its part of the session picture, and what happens to a local window goes
// back to the server.
#include "ChannelProcs.h"
#include "ClientLimits.h"
#include "Encoding.h"
#include "SeamlessHost.h"
#include "SeamlessMessages.h"
#include "TestHost.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

extern "C" void JEM_DOBREL_ENTRY(TChannelSendProc, TChannelReceiveProc*, uintptr_t);

namespace jem::test {
namespace {

using namespace seamless;

std::vector<Message> gSent;

bool wasSent(const Message& m) {
    return std::find(gSent.begin(), gSent.end(), m) != gSent.end();
}

void recordSend(const char16_t* channel, const char16_t* data) {
    ASSERT_EQ(std::u16string(channel), u"CSML");
    std::string text;
    for (const char16_t* c = data; *c; ++c)
        text += static_cast<char>(*c);
    const Decoded d = DecodeMessage(text);
    ASSERT_EQ(d.status, DecodeStatus::Ok);
    gSent.push_back(*d.message);
}

QApplication& app() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

// A session picture with something different at every pixel's neighbourhood.
QImage samplePicture() {
    QImage picture(800, 600, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x % 256, y % 256, (x * 7 + y * 3) % 256));
    return picture;
}

QWidget* localWindow(uint32_t id) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QString("remote-window-%1").arg(id))
            return w;
    return nullptr;
}

WindowUpdate window(uint32_t id, Rect rect, std::string title) {
    WindowUpdate w;
    w.id = id;
    w.rect = rect;
    w.title = std::move(title);
    return w;
}

class Partner : public ::testing::Test {
protected:
    Partner() {
        gSent.clear();
        host = new TestHost(form, samplePicture(), QPoint(30, 40));
        form.winId();
    }
    ~Partner() override {
        delete host; // takes the partner and its windows along
    }

    void deliver(const Message& m) {
        ASSERT_NE(slot, nullptr);
        slot(nullptr, u"CSML", EncodeMessage(m).c_str());
    }

    QApplication& application = app(); // before any widget
    QWidget form;
    TestHost* host = nullptr;
    TChannelReceiveProc slot = nullptr;
};

TEST_F(Partner, EntryBindsOnlyThroughAHost) {
    JEM_DOBREL_ENTRY(&recordSend, &slot, 0x7FFFFFF0); // no form behind this id
    EXPECT_EQ(slot, nullptr);
    QWidget stranger;
    JEM_DOBREL_ENTRY(&recordSend, &slot, stranger.winId()); // a form without a host
    EXPECT_EQ(slot, nullptr);
    EXPECT_TRUE(gSent.empty());
    JEM_DOBREL_ENTRY(&recordSend, &slot, form.winId());
    EXPECT_NE(slot, nullptr);
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0], Message(ClientHello{}));
}

TEST_F(Partner, RemoteWindowsBecomeLocalWindowsWithTheirPixels) {
    JEM_DOBREL_ENTRY(&recordSend, &slot, form.winId());
    deliver(ServerHello{false});
    EXPECT_EQ(gSent.back(), Message(ClientHello{})); // the partner started: hello again
    deliver(window(7, {100, 50, 200, 120}, "Editor"));
    deliver(window(8, {400, 300, 150, 100}, "Dialog"));
    deliver(WindowIcon{7, 2, 1, {0xFFFF0000, 0xFF00FF00}});
    EXPECT_TRUE(host->answered);

    QWidget* editor = localWindow(7);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->isWindow());
    EXPECT_EQ(editor->windowTitle(), "[remote] Editor");
    EXPECT_EQ(editor->geometry(), QRect(130, 90, 200, 120)); // the remote place on the screen
    EXPECT_FALSE(editor->windowIcon().isNull());
    deliver(WindowIconSize{7, 1, 1, {0xFF0000FF}}); // another size joins the icon
    EXPECT_EQ(editor->windowIcon().availableSizes(), (QList<QSize>{QSize(2, 1), QSize(1, 1)}));
    const QImage shown = editor->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, samplePicture().copy(100, 50, 200, 120));

    // Unknown versions and bad texts change nothing.
    std::string other = EncodeRecord(WindowGone{7});
    other[3] = 2;
    slot(nullptr, u"CSML", Base64EncodeText(other).c_str());
    slot(nullptr, u"CSML", "P+4D%%%%");
    EXPECT_NE(localWindow(7), nullptr);

    deliver(window(7, {120, 60, 210, 130}, "Editor 2"));
    EXPECT_EQ(editor->geometry(), QRect(150, 100, 210, 130));
    EXPECT_EQ(editor->windowTitle(), "[remote] Editor 2");
    deliver(WindowGone{8});
    EXPECT_EQ(localWindow(8), nullptr);
}

TEST_F(Partner, LocalCloseMinimizeAndMoveGoBack) {
    JEM_DOBREL_ENTRY(&recordSend, &slot, form.winId());
    deliver(window(7, {100, 50, 200, 120}, "Editor"));
    QWidget* editor = localWindow(7);
    ASSERT_NE(editor, nullptr);
    gSent.clear();

    EXPECT_FALSE(editor->close()); // refused: the server decides
    EXPECT_TRUE(wasSent(Close{7}));
    EXPECT_TRUE(editor->isVisible());

    editor->move(300, 200); // the window manager moved it (its frame: the inside is what counts)
    const QRect inside = editor->geometry().translated(-30, -40);
    const Message moved = MoveResize{7, {inside.x(), inside.y(), inside.width(), inside.height()}};
    EXPECT_NE(inside.topLeft(), QPoint(100, 50));
    EXPECT_TRUE(QTest::qWaitFor([&] { return wasSent(moved); }, 5000));

    editor->setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(wasSent(SetState{7, WindowState::Minimized}));
}

// A picture in device pixels at ratio 2: remote rectangles and the origin are halved for the
// local window, logical points and moves are doubled on the way back.
TEST_F(Partner, AtRatioTwoRectanglesAndPointsAreDevicePixels) {
    QImage picture = samplePicture();
    picture.setDevicePixelRatio(2);
    delete host;
    host = new TestHost(form, picture, QPoint(30, 40));
    JEM_DOBREL_ENTRY(&recordSend, &slot, form.winId());
    deliver(window(7, {100, 50, 200, 120}, "Editor"));
    QWidget* editor = localWindow(7);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->geometry(), QRect(80, 65, 100, 60)); // (remote + origin * 2) / 2
    gSent.clear();

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10.5, 20), editor->mapToGlobal(QPointF(10.5, 20)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor, &press);
    ASSERT_FALSE(host->mouse.empty());
    EXPECT_EQ(host->mouse.back().x, 121);
    EXPECT_EQ(host->mouse.back().y, 90);

    editor->move(90, 70); // the window manager moved it (its frame: the inside is what counts)
    const QRect inside = editor->geometry();
    const Message moved = MoveResize{7, {inside.x() * 2 - 60, inside.y() * 2 - 80, 200, 120}};
    EXPECT_NE(inside.topLeft(), QPoint(80, 65));
    EXPECT_TRUE(QTest::qWaitFor([&] { return wasSent(moved); }, 5000)) << inside.x() << "," << inside.y();
}

TEST_F(Partner, ShowFromTheBarRestoresMinimizedWindows) {
    JEM_DOBREL_ENTRY(&recordSend, &slot, form.winId());
    WindowUpdate minimized = window(7, {100, 50, 200, 120}, "Editor");
    minimized.state = WindowState::Minimized;
    deliver(minimized);
    gSent.clear();
    emit host->bringWindowsToFront();
    EXPECT_TRUE(wasSent(SetState{7, WindowState::Normal}));
}

void typeKey(QWidget* w, quint32 keycode) {
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, Qt::Key_A, Qt::NoModifier, keycode, 0, 0);
        QApplication::sendEvent(w, &event);
    }
}

TEST_F(Partner, KeysGoToTheSessionWindowOfTheirLocalWindow) {
    JEM_DOBREL_ENTRY(&recordSend, &slot, form.winId());
    deliver(window(7, {100, 50, 200, 120}, "Editor"));
    deliver(window(8, {400, 300, 150, 100}, "Viewer"));
    deliver(Focus{8});
    gSent.clear();
    using Keys = std::vector<std::pair<bool, quint32>>;

    // The session's focus lies elsewhere: it is asked to move, and the keys wait for it.
    typeKey(localWindow(7), 38);
    EXPECT_EQ(gSent, std::vector<Message>{Activate{7}});
    EXPECT_TRUE(host->keys.empty());
    typeKey(localWindow(7), 39);
    deliver(Focus{7});
    EXPECT_EQ(host->keys, (Keys{{true, 38}, {false, 38}, {true, 39}, {false, 39}}));

    // Where it already is, keys go straight on.
    host->keys.clear();
    typeKey(localWindow(7), 40);
    EXPECT_EQ(host->keys, (Keys{{true, 40}, {false, 40}}));
    EXPECT_EQ(gSent.size(), 1u);

    // A server that never says where its focus went gets the keys after a short wait, and is
    // not asked again for every key.
    host->keys.clear();
    gSent.clear();
    typeKey(localWindow(8), 41);
    EXPECT_EQ(gSent, std::vector<Message>{Activate{8}});
    EXPECT_TRUE(QTest::qWaitFor([&] { return host->keys.size() == 2; }, 5000));
    typeKey(localWindow(8), 42);
    EXPECT_EQ(host->keys, (Keys{{true, 41}, {false, 41}, {true, 42}, {false, 42}}));
    EXPECT_EQ(gSent.size(), 1u);
}

// The warnings of the partner's logging category, as they were written.
class SeamlessWarnings {
public:
    SeamlessWarnings() {
        lines().clear();
        previous_ = qInstallMessageHandler(&SeamlessWarnings::handle);
    }
    ~SeamlessWarnings() { qInstallMessageHandler(previous_); }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> all;
        return all;
    }
    // How many lines hold `part`.
    static long count(const std::string& part) {
        return std::count_if(lines().begin(), lines().end(),
                             [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type == QtWarningMsg && context.category && std::string(context.category) == "jem.seamless")
            lines().push_back(text.toStdString());
    }
    QtMessageHandler previous_;
};

int localWindowCount() {
    int count = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        count += w->objectName().startsWith("remote-window-") && w->isVisible() ? 1 : 0;
    return count;
}

// A server's window larger than the session's desktop is shown no larger than it (its pixels
// beyond can never be seen), and its own place still goes back unchanged after a local move.
TEST_F(Partner, WindowsAreNoLargerThanTheSessionsDesktop) {
    SeamlessWarnings warnings;
    JEM_DOBREL_ENTRY(&recordSend, &slot, form.winId());
    deliver(window(7, {100, 50, 4000, 3000}, "Huge"));
    deliver(window(8, {10, 10, 32767, 500}, "Wide"));
    QWidget* huge = localWindow(7);
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(huge->geometry(), QRect(130, 90, 800, 600)); // the picture is 800x600
    EXPECT_EQ(localWindow(8)->geometry(), QRect(40, 50, 800, 500));
    const QImage shown = huge->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.copy(0, 0, 700, 550), samplePicture().copy(100, 50, 700, 550));
    EXPECT_EQ(SeamlessWarnings::count("larger than the session's desktop"), 1);
    // Settling at its bounded place is not a move of the user's.
    QTest::qWait(400);
    for (const Message& m : gSent)
        if (const auto* moved = std::get_if<MoveResize>(&m))
            ADD_FAILURE() << "moved " << moved->id << " to " << moved->rect.x << "," << moved->rect.y << " "
                          << moved->rect.width << "x" << moved->rect.height;
}

// A flood of windows: at most the burst appears at once, the rest at the pace, and never more
// than the bound; each limit is logged once.
TEST_F(Partner, WindowsComeAtAPaceUpToTheirBound) {
    SeamlessWarnings warnings;
    JEM_DOBREL_ENTRY(&recordSend, &slot, form.winId());
    for (uint32_t id = 1; id <= 200; ++id) {
        deliver(window(id, {int(id % 20) * 30, int(id / 20) * 30, 40, 30}, "Flood"));
        deliver(Focus{id});
    }
    EXPECT_EQ(localWindowCount(), kNewWindowBurst);
    EXPECT_TRUE(QTest::qWaitFor([] { return localWindowCount() == int(kMaxLocalWindows); }, 15000))
        << localWindowCount();
    QTest::qWait(300);
    EXPECT_EQ(localWindowCount(), int(kMaxLocalWindows));
    EXPECT_EQ(SeamlessWarnings::count("more than 64 windows"), 1);
    EXPECT_EQ(SeamlessWarnings::count("further ones appear 8 a second"), 1);
    EXPECT_LE(SeamlessWarnings::count("asks for attention"), 1);
    // A window that goes makes room for one that comes; a window gone before it was shown
    // never is.
    deliver(WindowGone{1});
    deliver(window(500, {700, 500, 40, 30}, "Late"));
    EXPECT_TRUE(QTest::qWaitFor([] { return localWindow(500) != nullptr; }, 5000));
    EXPECT_EQ(localWindowCount(), int(kMaxLocalWindows));
}

bool becomesActive(QWidget* w) {
    return QTest::qWaitFor([w] { return w->isActiveWindow(); }, 5000);
}

bool staysInactive(QWidget* w) {
    QTest::qWait(300);
    return !w->isActiveWindow();
}

// The server's focus moves the keyboard only where the user already is (a window of the
// session) or once after the user's launch; a local program in use keeps it. (The offscreen
// platform activates every window it shows, which a window manager is told not to do: the
// local program is made active again after each new window.)
TEST_F(Partner, TheServersFocusNeverTakesTheKeyboardFromALocalProgram) {
    SeamlessWarnings warnings;
    JEM_DOBREL_ENTRY(&recordSend, &slot, form.winId());
    QWidget terminal; // a local program
    terminal.setWindowTitle("terminal");
    terminal.setGeometry(500, 400, 200, 100);
    terminal.show();
    const auto useTerminal = [&] {
        terminal.activateWindow();
        return becomesActive(&terminal);
    };

    // The session was just launched: its first window to get the focus gets the keyboard.
    deliver(window(1, {100, 50, 200, 120}, "Launched"));
    ASSERT_TRUE(useTerminal());
    deliver(Focus{1});
    ASSERT_TRUE(becomesActive(localWindow(1)));
    // Where the user works in the session, the focus follows the server (a dialog the user's
    // click opened), but not once the user left it alone for a while.
    deliver(window(2, {150, 80, 200, 120}, "Open file"));
    localWindow(1)->activateWindow();
    ASSERT_TRUE(becomesActive(localWindow(1)));
    QTest::mouseClick(localWindow(1), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    deliver(Focus{2});
    ASSERT_TRUE(becomesActive(localWindow(2)));
    // The user confirms the dialog with a key: it goes, and the focus the server gives back
    // to the window below follows.
    typeKey(localWindow(2), 36);
    deliver(WindowGone{2});
    deliver(Focus{1});
    ASSERT_TRUE(becomesActive(localWindow(1)));
    deliver(window(2, {150, 80, 200, 120}, "Open file"));
    localWindow(1)->activateWindow();
    ASSERT_TRUE(becomesActive(localWindow(1)));
    QTest::qWait(kInputFocusMs + 200);
    deliver(Focus{2});
    EXPECT_TRUE(staysInactive(localWindow(2)));
    EXPECT_TRUE(localWindow(1)->isActiveWindow());

    // The user works in a local program: the server cannot take the keyboard.
    deliver(window(3, {300, 200, 200, 120}, "Authentication required"));
    ASSERT_TRUE(useTerminal());
    deliver(Focus{3});
    EXPECT_TRUE(staysInactive(localWindow(3)));
    deliver(Focus{2});
    EXPECT_TRUE(staysInactive(localWindow(2)));
    EXPECT_TRUE(terminal.isActiveWindow());
    EXPECT_EQ(SeamlessWarnings::count("asks for attention"), 1);

    // The user launches another application: its new window may take the keyboard, once.
    emit host->applicationLaunched();
    deliver(Focus{3}); // not a window of the launch
    EXPECT_TRUE(staysInactive(localWindow(3)));
    deliver(window(4, {400, 300, 200, 120}, "Second application"));
    ASSERT_TRUE(useTerminal());
    deliver(Focus{4});
    ASSERT_TRUE(becomesActive(localWindow(4)));
    deliver(window(5, {420, 320, 200, 120}, "Another"));
    ASSERT_TRUE(useTerminal());
    deliver(Focus{5});
    EXPECT_TRUE(staysInactive(localWindow(5)));
    EXPECT_TRUE(terminal.isActiveWindow());
}

// Titles reach the desktop cleaned and marked.
TEST_F(Partner, TitlesAreCleanedAndMarkedAsRemote) {
    JEM_DOBREL_ENTRY(&recordSend, &slot, form.winId());
    deliver(window(8, {100, 50, 200, 120}, "Terminal\n\x1b[1m\u202E\u2066exe.txt\u2069"));
    EXPECT_EQ(localWindow(8)->windowTitle(), "[remote] Terminal [1mexe.txt");
    deliver(window(8, {100, 50, 200, 120}, ""));
    EXPECT_EQ(localWindow(8)->windowTitle(), "[remote]");
}

} // namespace
} // namespace jem::test
