#include "LogoDownload.h"
#include "EndlessHttpServer.h"
#include "LogoServer.h"
#include "PeerFixtures.h"
#include "TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMovie>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace jem::test {
namespace {

TEST(LogoFileName, OnlyPlainFileNamesAreTaken) {
    struct Case {
        std::string url;
        std::string name;
    };
    const Case cases[] = {
        {"http://h/a.gif", "a.gif"},
        {"http://h/img/logo.gif?v=2", "logo.gif?v=2"},
        {"http://h/../x.gif", "x.gif"}, // the last segment only
        {"http://h/dir/", ""},
        {"http://h/..", ""},
        {"http://h/.", ""},
        {"", ""},
        {"logo.gif", ""}, // no "/": no logo
        {"http://h/\\x.gif", ""},
        {"http://h/a\\..\\..\\x.gif", ""},
        {"http://h/a\nb.gif", ""},
        {"http://h/..gif", "..gif"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LogoFileName(c.url), c.name) << c.url;
}

class LogoDownloadTest : public ::testing::Test {
protected:
    TempDir dir;
    LogoServer server;
    LogoDownloadSettings settings() const {
        LogoDownloadSettings s;
        s.cacheFolder = dir / "cache" / "jem";
        return s;
    }
    // Runs one download to its end; the pictures offered, in order.
    QStringList run(const std::string& url, LogoDownloadSettings s) {
        // Received as the client does: queued to this (the GUI) thread.
        QObject receiver;
        QStringList paths;
        bool finished = false;
        TDownloadGIF download(url, std::move(s));
        QObject::connect(&download, &TDownloadGIF::logoReady, &receiver,
                         [&](const QString& p) { paths << p; });
        QObject::connect(&download, &TDownloadGIF::finished, &receiver, [&] { finished = true; });
        download.start();
        QDeadlineTimer deadline(15000);
        while (!finished && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        EXPECT_TRUE(finished);
        return paths;
    }
    QStringList run(const std::string& url) { return run(url, settings()); }
    fs::path cached(const std::string& name) const { return dir / "cache" / "jem" / name; }
};

TEST_F(LogoDownloadTest, GifIsCachedAndShownThenTheCachedCopyFirst) {
    server.put("/img/logo.gif", kTinyGif);
    const QString path = QString::fromStdString(cached("logo.gif").string());
    EXPECT_EQ(run(server.url("/img/logo.gif")), QStringList{path});
    EXPECT_EQ(readFile(cached("logo.gif")), kTinyGif);
    EXPECT_EQ(fs::status(dir / "cache" / "jem").permissions() & fs::perms::all, fs::perms::owner_all);
    // A second start offers the cached file at once and then the fresh download.
    EXPECT_EQ(run(server.url("/img/logo.gif")), (QStringList{path, path}));
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(LogoDownloadTest, NonGifAndFailedDownloadsLeaveNoFile) {
    server.put("/page.gif", "<html><body>error page</body></html>");
    EXPECT_TRUE(run(server.url("/page.gif")).isEmpty());
    EXPECT_FALSE(fs::exists(cached("page.gif")));
    // A 404 replaces even a good cached copy: it is offered first, and gone afterwards.
    fs::create_directories(cached("").parent_path());
    std::ofstream(cached("gone.gif"), std::ios::binary) << kTinyGif;
    EXPECT_EQ(run(server.url("/gone.gif")).size(), 1);
    EXPECT_FALSE(fs::exists(cached("gone.gif")));
    // Nothing listens: the same.
    EXPECT_TRUE(run("http://127.0.0.1:1/x.gif").isEmpty());
    EXPECT_FALSE(fs::exists(cached("x.gif")));
}

// A server that streams a "logo" without end: the download stops at the logo limit, and
// nothing is kept.
TEST_F(LogoDownloadTest, EndlessRepliesEndAtTheLogoLimit) {
    for (const bool announced : {false, true}) {
        EndlessHttpServer endless(announced);
        EXPECT_TRUE(run(endless.url("/huge.gif")).isEmpty()) << announced;
        EXPECT_FALSE(fs::exists(cached("huge.gif"))) << announced;
        if (!announced) {
            EXPECT_GE(endless.bytesSent(), kMaxLogoBytes);
        }
        EXPECT_LT(endless.bytesSent(), kMaxLogoBytes + (size_t{16} << 20)) << announced;
    }
}

TEST_F(LogoDownloadTest, UnsafeNamesNeitherDownloadNorWrite) {
    for (const char* path : {"/dir/", "/..", "/a\\..\\..\\evil.gif"}) {
        EXPECT_TRUE(run(server.url(path)).isEmpty()) << path;
    }
    EXPECT_TRUE(run("no-slash").isEmpty());
    EXPECT_TRUE(server.requests().empty());
    // Not even the cache folder was made, and nothing was written anywhere.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(LogoDownloadTest, DownloadGoesThroughTheHttpProxy) {
    TinyProxy proxy;
    server.put("/logo.gif", kTinyGif);
    LogoDownloadSettings s = settings();
    s.proxy = {2, "127.0.0.1", proxy.port(), "", ""};
    EXPECT_EQ(run(server.url("/logo.gif"), s).size(), 1);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_NE(server.requests()[0].find("tinyproxy"), std::string::npos) << server.requests()[0];
    // Desktop proxy type without a desktop proxy: direct.
    s.proxy = {1, "", 0, "", ""};
    s.readBrowserProxy = [] { return BrowserProxy{}; };
    EXPECT_EQ(run(server.url("/logo.gif"), s).size(), 2); // cached, then fresh
    EXPECT_EQ(server.requests()[1].find("tinyproxy"), std::string::npos) << server.requests()[1];
}

TEST_F(LogoDownloadTest, DestructionCancelsAStalledDownloadAndJoins) {
    server.put("/slow.gif", kTinyGif);
    server.hold();
    {
        TDownloadGIF download(server.url("/slow.gif"), settings());
        download.start();
        ASSERT_TRUE(server.waitForRequests(1));
    } // the destructor returns while the server still holds its reply
    server.release();
    EXPECT_FALSE(fs::exists(cached("slow.gif")));
}

TEST_F(LogoDownloadTest, ShowLogoTakesGifPicturesOnly) {
    QLabel banner;
    const fs::path gif = dir.write("a.gif", kTinyGif);
    const fs::path png = dir.write("b.gif", "\x89PNG\r\n\x1a\n not really");
    EXPECT_FALSE(ShowLogo(banner, QString::fromStdString(png.string())));
    EXPECT_EQ(banner.movie(), nullptr);
    ASSERT_TRUE(ShowLogo(banner, QString::fromStdString(gif.string())));
    ASSERT_NE(banner.movie(), nullptr);
    EXPECT_EQ(banner.movie()->currentImage().size(), QSize(1, 1));
}

} // namespace
} // namespace jem::test
