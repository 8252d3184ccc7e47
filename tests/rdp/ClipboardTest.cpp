// Clipboard redirection with the real client control against termsrv's clipboard on
// loopback: text, HTML and a large picture, copied on either side and pasted on the other.

#include "RdpTestSupport.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QMimeData>
#include <QPainter>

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
        control.reset();
        clipboard()->clear();
    }
    static QClipboard* clipboard() { return QGuiApplication::clipboard(); }

    void connect(Termsrv& server) {
        control = std::make_unique<RdpControl>();
        events = std::make_unique<ControlEvents>(*control);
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
};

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
