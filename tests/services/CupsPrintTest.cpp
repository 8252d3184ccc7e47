/*
 * Prints through a private cupsd whose queue ends in a file, and compares that file with the
 * document byte for byte. Jobs take two ways in: straight through the control (create, setJob,
 * print, waitForJob), or as a print request packet handed to QelVCOnRead. The suite shares one
 * daemon, so each test first removes the output file. The last test stands outside the fixture and
 * points libcups at a socket that does not exist.
 */
#include "CupsPrintControl.h"
#include "IndigPrint.h"
#include "PrivateCupsd.h"
#include "ServicesFixture.h"

#include <QApplication>
#include <cups/cups.h>
#include <filesystem>

using namespace jem;
using namespace jem::test;

namespace {

class CupsPrintTest : public ServicesTest {
protected:
    static void SetUpTestSuite() { cupsd = new PrivateCupsd; }
    static void TearDownTestSuite() {
        delete cupsd;
        cupsd = nullptr;
    }
    void SetUp() override {
        // A fatal failure here makes gtest skip the test's body, so no test prints to a daemon
        // that did not start.
        ASSERT_EQ(cupsd->error(), "");
        ServicesTest::SetUp();
        // Otherwise waitForOutput could read what an earlier test printed. A missing file is no
        // error for remove.
        std::filesystem::remove(cupsd->output());
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            w->deleteLater();
        // deleteLater only posts an event, and no event loop runs here, so the deletions are
        // carried out by hand before the base fixture is torn down.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ServicesTest::TearDown();
    }

    TempDir documents;
    static PrivateCupsd* cupsd;
};

PrivateCupsd* CupsPrintTest::cupsd = nullptr;

} // namespace

TEST_F(CupsPrintTest, ControlPrintsTheDocumentOnTheQueue) {
    const std::string content = "Quarterly report\n季度报告\n";
    const auto document = documents.write("report.txt", content);
    auto control = CupsPrintControl::create();
    ASSERT_TRUE(control);
    ASSERT_TRUE(control->setJob(document.string(), PrivateCupsd::kQueue, 1, "Report"));
    ASSERT_TRUE(control->print());
    EXPECT_GT(control->lastJobId(), 0);
    EXPECT_TRUE(control->waitForJob());
    // The size counts bytes, not characters: 17 for the first line, 12 for the four Chinese
    // characters and 1 for the line break, 30 in all.
    EXPECT_EQ(cupsd->waitForOutput(content.size()), content);
}

// setJob itself turns down only the empty document name; a missing file or an unknown queue is
// accepted there and fails in print.
TEST_F(CupsPrintTest, ControlRefusesAMissingDocumentOrQueue) {
    auto control = CupsPrintControl::create();
    ASSERT_TRUE(control);
    EXPECT_FALSE(control->setJob("", PrivateCupsd::kQueue, 1, "x"));
    EXPECT_FALSE(control->print());
    ASSERT_TRUE(control->setJob((documents / "missing.txt").string(), PrivateCupsd::kQueue, 1, "x"));
    EXPECT_FALSE(control->print());
    const auto document = documents.write("a.txt", "a");
    ASSERT_TRUE(control->setJob(document.string(), "no-such-queue", 1, "x"));
    EXPECT_FALSE(control->print());
}

// Only regular files of bounded size, named without a link: the data of a device or a pipe
// never ends, and a huge file would fill the spool.
TEST_F(CupsPrintTest, ControlPrintsNoDeviceNoLinkAndNothingAboveTheBound) {
    const auto big = documents / "big.pdf";
    // Grows the empty file to one byte above the bound, the smallest size that must be refused.
    std::filesystem::resize_file(documents.write("big.pdf", ""), CupsPrintControl::kMaxDocumentBytes + 1);
    const auto target = documents.write("a.txt", "a");
    std::filesystem::create_symlink(target, documents / "link.txt");
    auto control = CupsPrintControl::create();
    ASSERT_TRUE(control);
    for (const std::string& document : {std::string("/dev/zero"), std::string("/dev/urandom"), big.string(),
                                        (documents / "link.txt").string(), documents.path().string()}) {
        ASSERT_TRUE(control->setJob(document, PrivateCupsd::kQueue, 1, "x"));
        EXPECT_FALSE(control->print()) << document;
    }
    // Still 0, so none of the refusals came after a job had been created.
    EXPECT_EQ(control->lastJobId(), 0);
}

TEST_F(CupsPrintTest, PrintRequestFromTheServerArrivesInTheQueuesFile) {
    const std::string content = "printed through the channel\n";
    const auto document = transfer.write("doc.txt", content);
    // The packet's text holds document, queue and title, separated by "|". Success is silent: no
    // message box and no answering packet.
    QelVCOnRead(Request(CMD_PRINT, 0, document.string() + "|" + PrivateCupsd::kQueue + "|Channel job"));
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(cupsd->waitForOutput(content.size()), content);
    EXPECT_TRUE(written().empty());
}

TEST(CupsNotInstalled, NoAnsweringServerMeansNotInstalled) {
    TempDir dir;
    ::setenv("CUPS_SERVER", (dir / "no-cupsd.sock").c_str(), 1);
    // Passing null makes libcups forget the server it had settled on, so that CUPS_SERVER is read
    // again.
    cupsSetServer(nullptr);
    EXPECT_FALSE(CupsPrintControl::create());

    RecordingMessageBoxes boxes;
    RestoreDesktopServicePlatform();
    // The platform now points to a local object, so it has to be restored before this test
    // returns.
    ServicesPlatform().messageBoxes = &boxes;
    LoadCSocket(&CapturePacket);
    QelVCOnRead(Request(CMD_PRINT, 0, "/tmp/a.txt|q|t"));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, QString::fromUtf8("您的机器尚未安装打印组件，请到网站上下载！"));
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(dynamic_cast<TfrmIndigPrint*>(w), nullptr);
    unloadDllCSock();
    RestoreDesktopServicePlatform();
    ::unsetenv("CUPS_SERVER");
    // Again after the variable is gone, or later tests would keep asking the missing socket.
    cupsSetServer(nullptr);
}
