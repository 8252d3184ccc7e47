// The real JemClient on a real X server (Xvfb) against xrdp: the session's own X program
// (an xterm in the xrdp session) shows in the client's window and full screen, a screenshot of
// each is kept in build/xrdp-screens/, and Log off from the session bar ends the xrdp session
// and the client.
#include "XDisplay.h"
#include "XrdpClientFixture.h"

#include <algorithm>

namespace jem::test {
namespace {

constexpr char kXtermWhite[] = "#FFFFFF";

struct ScreenCase {
    const char* name;
    int mode;
    std::string shown; // the trace line of the session shown
};

void PrintTo(const ScreenCase& c, std::ostream* os) {
    *os << c.name;
}

class XrdpScreen : public XrdpClientFixture, public ::testing::WithParamInterface<ScreenCase> {
protected:
    // The client's largest visible window: its main form with the session.
    static std::optional<Place> mainForm(const XDisplay& display) {
        const auto windows = display.windowsOfClass("JemClient");
        const auto largest = std::max_element(windows.begin(), windows.end(), [](const Place& a, const Place& b) {
            return a.width * a.height < b.width * b.height;
        });
        return largest == windows.end() ? std::nullopt : std::optional<Place>(*largest);
    }
};

TEST_P(XrdpScreen, ShowsTheSessionsXProgramThenLogsOffFromTheBar) {
    const ScreenCase& c = GetParam();
    for (const char* tool : {"Xvfb", "xdotool", "import"})
        if (FindProgram(tool).empty())
            GTEST_SKIP() << tool << " is missing (scripts/setup installs it)";
    const XDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not report a display";

    auto client = startClient(writeLaunch(launch(c.mode)), {}, {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display.name()}});
    ASSERT_TRUE(waitForTrace({"status JEMStartingShellOK", "progress 100", c.shown, "session-bar created"}))
        << transcript();

    // The xterm of the session (white, at the session's top left corner) shows in the main
    // form; the session's empty desktop beside it does not.
    std::optional<Place> form;
    std::string inside, outside;
    const bool shown = waitUntil(
        [&] {
            form = mainForm(display);
            if (!form)
                return false;
            inside = display.pixel(form->x + 20, form->y + 60);
            outside = display.pixel(form->x + form->width - 20, form->y + form->height - 20);
            return inside == kXtermWhite && !outside.empty() && outside != kXtermWhite;
        },
        20s);
    const std::filesystem::path picture =
        std::filesystem::path(binDir()).parent_path() / "xrdp-screens" / (std::string(c.name) + ".png");
    EXPECT_TRUE(display.screenshot(picture)) << picture;
    ASSERT_TRUE(shown) << "inside " << inside << ", outside " << outside << "\n" << transcript();

    // Log off from the bar's menu (its fourth item), confirmed with the box's default Yes.
    std::vector<Place> bars;
    ASSERT_TRUE(waitUntil(
        [&] {
            bars = display.windowsOfClass("TfrmQELDropWindow");
            return bars.size() == 1;
        },
        20s))
        << transcript();
    const int clickX = bars.front().x + 9, clickY = bars.front().y + 9;
    const auto menuOpen = [&] {
        const auto windows = display.windowsOfClass("JemClient");
        return std::any_of(windows.begin(), windows.end(),
                           [&](const Place& p) { return p.x == clickX && p.y == clickY && p.height > 0; });
    };
    ASSERT_TRUE(display.xdotool({"mousemove", std::to_string(clickX), std::to_string(clickY), "click", "1"}));
    ASSERT_TRUE(waitUntil(menuOpen, 10s)) << "the bar's menu did not open";
    ASSERT_TRUE(display.xdotool({"key", "--delay", "50", "Down", "Down", "Down", "Return"}));

    EXPECT_FALSE(server.waitForSession("shell_command", "\"type\":8,").empty()) << transcript();
    EXPECT_FALSE(server.waitForSession("session_ended").empty()) << transcript();
    EXPECT_EQ(client->wait(20s), 0) << transcript();
    EXPECT_EQ(ReadLines(progressLog).back(), "main-form closed") << transcript();
    EXPECT_EQ(ReadLines(messageLog),
              std::vector<std::string>{language->GetText("sInfoCaption") + " / " +
                                       language->GetText("QELLogOffInfo") + " / information"})
        << transcript();
}

INSTANTIATE_TEST_SUITE_P(Xrdp, XrdpScreen,
                         ::testing::Values(ScreenCase{"Window", 0, "region visible 800x600"},
                                           ScreenCase{"FullScreen", 1, "region visible 1024x768"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace jem::test
