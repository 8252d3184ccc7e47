// The clipboard between the desktop and an xrdp session: the real JemClient on a real X server
// (Xvfb) and xclip on each side, a local owner of the desktop's clipboard and an X client in the
// xrdp session, with the user's click into the session's window. Text with characters beyond
// ASCII and a picture, both ways.
#include "XDisplay.h"
#include "XrdpClientFixture.h"

#include <QColor>
#include <QImage>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace jem::test {
namespace {

// The first bytes of a paste, in hex, for a failure message.
std::string head(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < std::min<size_t>(bytes.size(), 20); ++i)
        text += std::string{digits[(bytes[i] >> 4) & 15], digits[bytes[i] & 15], ' '};
    return text;
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
    ::chmod(file.c_str(), 0644);
}

// An opaque picture with a pattern of its own, so that any change of a pixel on the way shows,
// as a file of `format` ("PNG", "BMP").
std::string picture(int seed, const char* format) {
    QImage image(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 4 + seed) % 256, y * 5, ((x ^ y) * 3 + seed) % 256));
    const std::filesystem::path file = std::filesystem::temp_directory_path() / ("jem-picture-" + std::to_string(::getpid()) + "-" + std::to_string(seed) + ".png");
    image.save(QString::fromStdString(file.string()), format);
    std::string bytes = readFile(file);
    std::filesystem::remove(file);
    return bytes;
}

// Whether two pastes are the same content of their kind: the same text, or the same pixels.
bool sameContent(const std::string& type, const std::string& a, const std::string& b) {
    if (type.rfind("image/", 0) != 0)
        return a == b;
    const QImage x = QImage::fromData(QByteArray::fromStdString(a)).convertToFormat(QImage::Format_RGB32);
    const QImage y = QImage::fromData(QByteArray::fromStdString(b)).convertToFormat(QImage::Format_RGB32);
    return !x.isNull() && x == y;
}

// xrdp 0.9.21's channel server hands a picture from the client to X clients 14 bytes short: it
// puts its BMP file header in front but keeps the picture's length. The last bytes of a
// bottom-up picture are the end of its top row; every other pixel must be the one sent.
bool samePictureButXrdpsTail(const std::string& bmp, const std::string& sentPng) {
    const QImage got = QImage::fromData(QByteArray::fromStdString(bmp + std::string(14, '\0')), "BMP")
                           .convertToFormat(QImage::Format_RGB32);
    const QImage sent = QImage::fromData(QByteArray::fromStdString(sentPng)).convertToFormat(QImage::Format_RGB32);
    if (got.isNull() || got.size() != sent.size())
        return false;
    const int cut = (14 + 3) / 4; // pixels of 4 bytes
    for (int y = 0; y < sent.height(); ++y)
        for (int x = 0; x < sent.width(); ++x)
            if (!(y == 0 && x >= sent.width() - cut) && got.pixel(x, y) != sent.pixel(x, y))
                return false;
    return true;
}

enum class Way { ToSession, ToDesktop };

struct ClipCase {
    const char* name;
    Way way;
    std::string desktopType; // the X selection target on the desktop
    std::string sessionType; // in the session: xrdp's channel server offers pictures as BMP only
    std::string content;     // what the owner on the one side offers
};

void PrintTo(const ClipCase& c, std::ostream* os) {
    *os << c.name;
}

class XrdpClipboard : public XrdpClientFixture, public ::testing::WithParamInterface<ClipCase> {
protected:
    // The session's clipboard as `type`, read by xclip in the session into its log folder.
    std::string sessionClipboard(const std::string& type) const {
        const std::filesystem::path out = server.folder() / "log" / "pasted";
        std::filesystem::remove(out);
        server.runInSession({"/bin/sh", "-c", "xclip -selection clipboard -t " + type + " -o > " + out.string()},
                            5s);
        return readFile(out);
    }

    // The user clicks into the session's window (the largest of the client's), as before a
    // paste there and for a copy there: the clipboard crosses while it has the keyboard focus.
    void clickIntoSession(const XDisplay& display) const {
        std::vector<Place> windows;
        ASSERT_TRUE(waitUntil(
            [&] {
                windows = display.windowsOfClass("JemClient");
                return !windows.empty();
            },
            20s));
        const Place form =
            *std::max_element(windows.begin(), windows.end(), [](const Place& a, const Place& b) {
                return a.width * a.height < b.width * b.height;
            });
        ASSERT_TRUE(display.xdotool({"mousemove", std::to_string(form.x + form.width / 2),
                                     std::to_string(form.y + form.height / 2), "click", "1"}));
    }

    std::string desktopClipboard(const XDisplay& display, const std::string& type) const {
        const std::filesystem::path out = home / "pasted";
        std::filesystem::remove(out);
        ChildProcess xclip({"/bin/sh", "-c", "xclip -selection clipboard -t " + type + " -o > " + out.string()},
                           {{"DISPLAY", display.name()}});
        xclip.wait(5s);
        return readFile(out);
    }
};

TEST_P(XrdpClipboard, Carries) {
    const ClipCase& c = GetParam();
    for (const char* tool : {"Xvfb", "xclip", "xdotool"})
        if (FindProgram(tool).empty())
            GTEST_SKIP() << tool << " is missing (scripts/setup installs it)";
    const XDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not report a display";
    auto client = startClient(writeLaunch(launch(1)), {}, {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display.name()}});
    ASSERT_TRUE(waitForTrace({"status JEMStartingShellOK", "progress 100"})) << transcript();

    std::unique_ptr<ChildProcess> desktopOwner;
    std::string pasted;
    bool arrived = false;
    if (c.way == Way::ToSession) {
        // A local program owns the desktop's clipboard; an X client of the session pastes.
        writeFile(home / "copied", c.content);
        desktopOwner = std::make_unique<ChildProcess>(
            std::vector<std::string>{FindProgram("xclip"), "-selection", "clipboard", "-t", c.desktopType, "-quiet",
                                     "-i", (home / "copied").string()},
            std::map<std::string, std::string>{{"DISPLAY", display.name()}});
        clickIntoSession(display);
        if (HasFatalFailure())
            return;
        arrived = waitUntil(
            [&] {
                pasted = sessionClipboard(c.sessionType);
                return c.sessionType == "image/bmp" ? samePictureButXrdpsTail(pasted, c.content)
                                                    : sameContent(c.sessionType, pasted, c.content);
            },
            20s);
    } else {
        // An X client of the session copies while the user works there; the desktop pastes.
        clickIntoSession(display);
        if (HasFatalFailure())
            return;
        writeFile(server.folder() / "copied", c.content);
        const SessionRun copied = server.runInSession(
            {"xclip", "-selection", "clipboard", "-t", c.sessionType, "-i", (server.folder() / "copied").string()});
        ASSERT_EQ(copied.exitCode, 0) << copied.output;
        arrived = waitUntil(
            [&] {
                pasted = desktopClipboard(display, c.desktopType);
                return sameContent(c.desktopType, pasted, c.content);
            },
            20s);
    }
    EXPECT_TRUE(arrived) << "pasted " << pasted.size() << " bytes: " << head(pasted) << "\n" << transcript();

    ::kill(client->pid(), SIGTERM);
    EXPECT_EQ(client->wait(20s), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Xrdp, XrdpClipboard,
    ::testing::Values(
        ClipCase{"TextToSession", Way::ToSession, "UTF8_STRING", "UTF8_STRING", "from the desktop: Grüße ✓ 中文"},
        ClipCase{"TextToDesktop", Way::ToDesktop, "UTF8_STRING", "UTF8_STRING", "from the session: ½ € ✓"},
        ClipCase{"PictureToSession", Way::ToSession, "image/png", "image/bmp", picture(1, "PNG")},
        ClipCase{"PictureToDesktop", Way::ToDesktop, "image/png", "image/bmp", picture(90, "BMP")}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace jem::test
