// Clipboard redirection with the real client control against termsrv's clipboard on
// loopback: text, HTML and a large picture, copied on either side and pasted on the other, while
// the session widget has the keyboard focus as when the user works in it; and termsrv as a
// hostile server that asks and announces while the user works in another program.

#include "RdpSessionWidget.h"
#include "RdpTestSupport.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QJsonObject>
#include <QMimeData>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <gtest/gtest.h>

using namespace jem;
using namespace jem::test;

namespace {

// 1448 x 1448 pixels of 32 bits: 8 MiB.
QImage largePicture() {
    QImage image(1448, 1448, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = qRgb(x & 0xFF, y & 0xFF, (x * 7 + y * 13) & 0xFF);
    }
    return image;
}

// What termsrv records for a picture: the hash of its colours, row by row.
QString pixelHash(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (int y = 0; y < rgb.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 4));
    return hash.result().toHex();
}

class RdpClipboard : public ::testing::Test {
protected:
    void SetUp() override {
        testApp();
        clipboard()->clear();
    }
    void TearDown() override {
        session.reset();
        localProgram.reset();
        control.reset();
        clipboard()->clear();
    }
    static QClipboard* clipboard() { return QGuiApplication::clipboard(); }

    // The user clicks into the session's window, or into a local program's.
    void focusSession() {
        if (!session)
            session = std::make_unique<RdpSessionWidget>(*control);
        session->show();
        session->activateWindow();
        ASSERT_TRUE(runUntil([&] { return QGuiApplication::focusObject() == session.get(); }));
    }
    void focusLocalProgram() {
        if (!localProgram)
            localProgram = std::make_unique<QWidget>();
        localProgram->show();
        localProgram->activateWindow();
        ASSERT_TRUE(runUntil([&] { return QGuiApplication::focusObject() == localProgram.get(); }));
    }

    // With the session's window focused first unless `inSession` is false.
    void connect(Termsrv& server, bool inSession = true) {
        control = std::make_unique<RdpControl>();
        events = std::make_unique<ControlEvents>(*control);
        if (inSession)
            focusSession();
        else
            focusLocalProgram();
        if (HasFatalFailure())
            return;
        aimAt(*control, server, home);
        control->setAudioRedirectionMode(2);
        control->setStartProgram(QString::fromStdString(goodStartCommand()));
        control->Connect();
        ASSERT_TRUE(runUntil([&] { return events->connected; })) << server.transcript();
        ASSERT_TRUE(server.waitForEvent("channel_joined", "\"channel\":\"cliprdr\"")["started"].toBool())
            << server.transcript();
    }

    TempDir home;
    std::unique_ptr<RdpControl> control;
    std::unique_ptr<ControlEvents> events;
    std::unique_ptr<RdpSessionWidget> session;
    std::unique_ptr<QWidget> localProgram; // another program of the desktop
};

// Whether termsrv recorded an event with `match` at all.
bool recorded(const Termsrv& server, const std::string& event, const std::string& match) {
    for (const QString& line : QString::fromStdString(server.transcript()).split('\n'))
        if (line.contains(QString::fromStdString("\"event\":\"" + event + "\"")) &&
            line.contains(QString::fromStdString(match)))
            return true;
    return false;
}

} // namespace

TEST_F(RdpClipboard, ServerCopyPastesOnTheDesktop) {
    const QImage picture = largePicture();
    const QString picturePath = QString::fromStdString((home / "copied.png").string());
    ASSERT_TRUE(picture.save(picturePath));
    const QString text = QString::fromUtf8("Gr\u00fc\u00dfe \u20ac\r\nline two");
    const QString html = QString::fromUtf8("<b>bold</b> \u00fc");
    // The server also lists CF_DIBV5 but fails it: the picture must come as CF_DIB instead.
    Termsrv server({"--scenario", "idle", "--clipboard-text", text.toStdString(), "--clipboard-html",
                    html.toStdString(), "--clipboard-image", picturePath.toStdString(), "--clipboard-unserved", "17"},
                   home / "cert");
    connect(server);
    if (HasFatalFailure())
        return;
    ASSERT_FALSE(server.waitForEvent("clipboard_announced").isEmpty()) << server.transcript();
    ASSERT_TRUE(runUntil([] {
        const QMimeData* offered = clipboard()->mimeData();
        return offered && offered->hasFormat("text/plain");
    }));
    const QMimeData* pasted = clipboard()->mimeData();
    EXPECT_TRUE(pasted->hasHtml());
    EXPECT_TRUE(pasted->hasImage());

    EXPECT_EQ(pasted->text(), text);
    EXPECT_FALSE(server.waitForEvent("clipboard_request", "\"format\":\"text\"").isEmpty());
    EXPECT_EQ(pasted->html(), html);
    // A second paste is served from what arrived: each format crosses once.
    EXPECT_EQ(pasted->text(), text);

    // The GUI thread keeps running its events while the picture crosses.
    bool guiRan = false;
    QMetaObject::invokeMethod(clipboard(), [&] { guiRan = true; }, Qt::QueuedConnection);
    const QImage image = qvariant_cast<QImage>(pasted->imageData());
    EXPECT_TRUE(guiRan);
    ASSERT_EQ(image.size(), picture.size());
    EXPECT_EQ(pixelHash(image), pixelHash(picture));
    const QImage fromPng = QImage::fromData(pasted->data("image/png"), "PNG");
    EXPECT_EQ(pixelHash(fromPng), pixelHash(picture));

    // The server answers in order: the picture's request comes after any second text request.
    ASSERT_FALSE(server.waitForEvent("clipboard_request", "\"format\":\"dibv5\"").isEmpty());
    ASSERT_FALSE(server.waitForEvent("clipboard_request", "\"format\":\"dib\"").isEmpty());
    const QStringList lines = QString::fromStdString(server.transcript()).split('\n');
    const auto textRequests = std::count_if(lines.begin(), lines.end(), [](const QString& line) {
        return line.contains("\"clipboard_request\"") && line.contains("\"format\":\"text\"");
    });
    EXPECT_EQ(textRequests, 1) << server.transcript();
}

TEST_F(RdpClipboard, DesktopCopyPastesOnTheServer) {
    Termsrv server({"--scenario", "idle"}, home / "cert");
    connect(server);
    if (HasFatalFailure())
        return;
    ASSERT_FALSE(server.waitForEvent("clipboard_formats").isEmpty()) << server.transcript();

    auto* copied = new QMimeData;
    copied->setText(QString::fromUtf8("copied \u2603 here"));
    copied->setHtml("<i>slanted</i>");
    clipboard()->setMimeData(copied);
    const QJsonObject text = server.waitForEvent("clipboard_data", "\"format\":\"text\"");
    EXPECT_EQ(text["text"].toString(), QString::fromUtf8("copied \u2603 here")) << server.transcript();
    const QJsonObject html = server.waitForEvent("clipboard_data", "\"format\":\"html\"");
    EXPECT_EQ(html["html"].toString(), "<i>slanted</i>") << server.transcript();

    const QImage picture = largePicture();
    clipboard()->setImage(picture);
    for (const char* format : {"\"format\":\"dibv5\"", "\"format\":\"dib\""}) {
        const QJsonObject image = server.waitForEvent("clipboard_data", format);
        EXPECT_EQ(image["width"].toInt(), picture.width()) << format << server.transcript();
        EXPECT_EQ(image["height"].toInt(), picture.height()) << format;
        EXPECT_EQ(image["pixels"].toString(), pixelHash(picture)) << format;
    }
}

// termsrv announces its clipboard again in the middle of each request, before its answer, as
// when a program on the server copies while the client waits: the paste reading the desktop's
// data keeps it until it returns, then the newer list is the desktop's clipboard.
TEST_F(RdpClipboard, APasteOutlivesAFormatListInTheMiddleOfItsRequest) {
    Termsrv server(
        {"--scenario", "idle", "--clipboard-text", "first copy", "--clipboard-answer", "after-format-list"},
        home / "cert");
    connect(server);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(runUntil([] {
        const QMimeData* offered = clipboard()->mimeData();
        return offered && offered->hasFormat("text/plain");
    }));
    const QMimeData* offered = clipboard()->mimeData();
    const QPointer<const QMimeData> first(offered);
    bool reading = false, deletedWhileRead = false;
    QObject::connect(offered, &QObject::destroyed, [&] { deletedWhileRead = reading; });

    reading = true;
    const QString pasted = offered->text();
    reading = false;
    EXPECT_FALSE(deletedWhileRead) << "the data was deleted while the paste read it";
    EXPECT_EQ(pasted, "first copy");
    EXPECT_FALSE(server.waitForEvent("clipboard_announced", "\"why\":\"in_request\"").isEmpty())
        << server.transcript();

    // Events ran since: the desktop's clipboard is the newer list now.
    ASSERT_TRUE(runUntil([&] { return !first; })) << "the newer list did not replace the desktop's clipboard";
    EXPECT_EQ(clipboard()->mimeData()->text(), "first copy");
}

// A hostile server asks for the client's text every 100 ms. While the user works in another
// program it learns nothing of what was copied there; once the user clicks into the session, the
// copy crosses as usual.
TEST_F(RdpClipboard, AServerReadsNothingWhileTheUserWorksElsewhere) {
    Termsrv server({"--scenario", "idle", "--clipboard-poll", "100"}, home / "cert");
    connect(server, false);
    if (HasFatalFailure())
        return;
    clipboard()->setText("password copied in another program");
    const std::string refused = "\"format\":\"text\"";
    const size_t before =
        server.waitForEventCount("clipboard_data_failed", refused, 0, std::chrono::seconds(0));
    ASSERT_GE(server.waitForEventCount("clipboard_data_failed", refused, before + 3), before + 3)
        << server.transcript();
    EXPECT_FALSE(recorded(server, "clipboard_data", "password")) << server.transcript();
    EXPECT_FALSE(recorded(server, "clipboard_formats", "\"13\"")) << server.transcript();

    // The user clicks into the remote program to paste there: the copy is announced and crosses.
    focusSession();
    const QJsonObject text = server.waitForEvent("clipboard_data", "password");
    EXPECT_EQ(text["text"].toString(), "password copied in another program") << server.transcript();
}

// A hostile server announces its clipboard every 100 ms. While the user works in another program
// the desktop's clipboard stays what was copied there; in the session, the server's copies are
// the user's and reach the desktop.
TEST_F(RdpClipboard, AServerReplacesNothingWhileTheUserWorksElsewhere) {
    Termsrv server(
        {"--scenario", "idle", "--clipboard-text", "IBAN of the server", "--clipboard-push", "100"},
        home / "cert");
    connect(server, false);
    if (HasFatalFailure())
        return;
    clipboard()->setText("IBAN copied here");
    const std::string pushed = "\"why\":\"push\"";
    const size_t before = server.waitForEventCount("clipboard_announced", pushed, 0, std::chrono::seconds(0));
    ASSERT_GE(server.waitForEventCount("clipboard_announced", pushed, before + 3), before + 3)
        << server.transcript();
    QCoreApplication::processEvents();
    EXPECT_EQ(clipboard()->text(), "IBAN copied here");

    focusSession();
    ASSERT_TRUE(runUntil([] { return clipboard()->text() == "IBAN of the server"; })) << server.transcript();
}
