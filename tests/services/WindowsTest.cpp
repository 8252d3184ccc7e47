#include "FakeControls.h"
#include "IndigPrint.h"
#include "ScopedEnv.h"
#include "ServicesFixture.h"
#include "U_XQian.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

using namespace jem;
using namespace jem::test;

namespace {

template <typename T> std::vector<T*> topLevel() {
    std::vector<T*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = dynamic_cast<T*>(w); t && !w->objectName().isEmpty())
            found.push_back(t);
    return found;
}

void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::string utf16le(const std::u16string& text) {
    std::string bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

// Message boxes that run a piece of the test while a box is up, as the event loop of a real
// box runs whatever arrives meanwhile.
class BoxesRunningMeanwhile : public RecordingMessageBoxes {
public:
    std::function<void()> meanwhile;

protected:
    MessageAnswer present(QWidget* parent, const QString& caption, const QString& text, MessageIcon icon,
                          MessageButtons buttons) override {
        const MessageAnswer answer = RecordingMessageBoxes::present(parent, caption, text, icon, buttons);
        if (meanwhile)
            std::exchange(meanwhile, nullptr)();
        return answer;
    }
};

// Counts the quit requests the application receives (the last window closed posts one).
class QuitRequests : public QObject {
public:
    QuitRequests() { qApp->installEventFilter(this); }
    ~QuitRequests() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        if (target == qApp && event->type() == QEvent::Quit)
            ++count;
        return false;
    }
};

class WindowsTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        ServicesPlatform().createPrintControl = [this] {
            return std::unique_ptr<PrintControl>(new FakePrintControl(printLog));
        };
        ServicesPlatform().createSigningControl = [this] {
            auto control = std::make_unique<FakeSigningControl>(keyLog, u"1234");
            control->triesLow = keyTriesLow;
            return std::unique_ptr<SigningControl>(std::move(control));
        };
    }
    // A document the server put into the transfer folder, by its real path.
    std::string document(const std::string& name) {
        return std::filesystem::canonical(transfer.write(name, "%PDF-1.4\n")).string();
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            w->deleteLater();
        flushDeletes();
        ServicesTest::TearDown();
    }

    // Pulls the whole outgoing transfer the way the server does.
    std::string pull() {
        std::string payload;
        for (int guard = 0; guard < 100; ++guard) {
            const std::size_t before = written().size();
            QelVCOnRead(Request(CMD_TRANSFER_NEXT));
            EXPECT_EQ(written().size(), before + 1);
            const TSdkPacket& reply = written().back();
            payload.append(reply.Data, static_cast<std::size_t>(reply.Length));
            if (reply.Command == CMD_TRANSFER_LAST)
                break;
        }
        return payload;
    }

    ControlLog printLog;
    ControlLog keyLog;
    bool keyTriesLow = false;
};

} // namespace

TEST_F(WindowsTest, PrintUsesTheFirstThreeFields) {
    const std::string pdf = document("a.pdf");
    QelVCOnRead(Request(CMD_PRINT, 0, pdf + "|Office|Report|more"));
    ASSERT_EQ(topLevel<TfrmIndigPrint>().size(), 1u);
    EXPECT_EQ(printLog.calls, (std::vector<std::string>{"job " + pdf + ",Office,1,Report", "print"}));
    EXPECT_EQ(topLevel<TfrmIndigPrint>()[0]->windowTitle(), QString::fromUtf8("打印"));
    EXPECT_TRUE(written().empty());
}

TEST_F(WindowsTest, PrintWithTwoFieldsGivesAnEmptyTitle) {
    const std::string pdf = document("a.pdf");
    QelVCOnRead(Request(CMD_PRINT, 0, pdf + "||Office"));
    EXPECT_EQ(printLog.calls, (std::vector<std::string>{"job " + pdf + ",Office,1,", "print"}));
}

TEST_F(WindowsTest, PrintTakesAServerPathIntoTheTransferFolder) {
    const std::string pdf = document("sub/b.pdf");
    std::string server = "\\\\TSCLIENT\\C" + pdf;
    std::replace(server.begin(), server.end(), '/', '\\');
    QelVCOnRead(Request(CMD_PRINT, 0, server + "|Office"));
    EXPECT_EQ(printLog.calls, (std::vector<std::string>{"job " + pdf + ",Office,1,", "print"}));
}

// The server names what to print: nothing but a regular file it put into the transfer folder
// reaches the print control, however it is named.
// The user may print a file of theirs instead: the window of a refused request offers to choose
// one, and prints it on the server's queue.
TEST_F(WindowsTest, ARefusedPrintOffersTheUserToChooseTheDocument) {
    TempDir home;
    const std::string letter = std::filesystem::canonical(home.write("letter.pdf", "%PDF-1.4\n")).string();
    std::vector<std::string> answers = {"", (home.path() / "missing.pdf").string(), letter};
    std::size_t asked = 0;
    ServicesPlatform().chooseDocument = [&] { return answers.at(asked++); };
    QelVCOnRead(Request(CMD_PRINT, 0, letter + "|Office|T"));
    const auto windows = topLevel<TfrmIndigPrint>();
    ASSERT_EQ(windows.size(), 1u);
    auto* choose = windows[0]->findChild<QPushButton*>("btnChoose");
    ASSERT_NE(choose, nullptr);
    EXPECT_FALSE(choose->isHidden());
    EXPECT_TRUE(printLog.calls.empty());

    QTest::mouseClick(choose, Qt::LeftButton); // the user gave none
    QTest::mouseClick(choose, Qt::LeftButton); // a file that is not there
    EXPECT_TRUE(printLog.calls.empty());
    QTest::mouseClick(choose, Qt::LeftButton);
    EXPECT_EQ(printLog.calls, (std::vector<std::string>{"job " + letter + ",Office,1,T", "print"}));
    EXPECT_TRUE(choose->isHidden());
    EXPECT_EQ(asked, 3u);
}

TEST_F(WindowsTest, PrintRefusesEverythingOutsideTheTransferFolder) {
    TempDir home;
    const auto key = home.write(".ssh/id_ed25519", "-----BEGIN OPENSSH PRIVATE KEY-----\n");
    std::filesystem::create_symlink(key, transfer.path() / "link.pdf");
    std::filesystem::create_directories(transfer.path() / "folder.pdf");
    ASSERT_EQ(::mkfifo((transfer.path() / "fifo.pdf").c_str(), 0600), 0);
    std::string keyOnServer = "\\\\TSCLIENT\\C" + key.string();
    std::replace(keyOnServer.begin(), keyOnServer.end(), '/', '\\');
    const std::vector<std::string> refused = {
        key.string(),
        keyOnServer,
        "/dev/zero",
        (transfer.path() / "link.pdf").string(),
        (transfer.path() / "folder.pdf").string(),
        (transfer.path() / "fifo.pdf").string(),
        (transfer.path() / ".." / key.parent_path().filename() / key.filename()).string(),
        (transfer.path() / "missing.pdf").string(),
        "a.pdf",
    };
    for (const std::string& name : refused)
        QelVCOnRead(Request(CMD_PRINT, 0, name + "|Office|T"));
    EXPECT_EQ(printLog.calls, std::vector<std::string>{});
    EXPECT_TRUE(written().empty());

    transferFolderShared = false;
    QelVCOnRead(Request(CMD_PRINT, 0, document("c.pdf") + "|Office|T"));
    EXPECT_EQ(printLog.calls, std::vector<std::string>{}) << "no transfer folder: nothing is printed";
}

TEST_F(WindowsTest, PrintWithOneFieldOpensTheWindowWithoutCallingTheControl) {
    QelVCOnRead(Request(CMD_PRINT, 0, "/tmp/a.pdf"));
    const auto windows = topLevel<TfrmIndigPrint>();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_TRUE(printLog.calls.empty());
    QPointer<QWidget> window = windows[0];
    window->close();
    flushDeletes();
    EXPECT_TRUE(window.isNull());
    QelVCOnRead(Request(CMD_PRINT, 0, "/tmp/b.pdf"));
    EXPECT_EQ(topLevel<TfrmIndigPrint>().size(), 1u);
}

TEST_F(WindowsTest, PrintWithoutAControlShowsTheInstallMessageAndNoWindow) {
    ServicesPlatform().createPrintControl = [] { return std::unique_ptr<PrintControl>(); };
    QelVCOnRead(Request(CMD_PRINT, 0, "/tmp/a.pdf|Office|T"));
    EXPECT_TRUE(topLevel<TfrmIndigPrint>().empty());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, QString::fromUtf8("您的机器尚未安装打印组件，请到网站上下载！"));
    EXPECT_EQ(boxes.boxes[0].caption, QString::fromUtf8("提示信息"));
    EXPECT_EQ(boxes.boxes[0].icon, MessageIcon::Error);
}

TEST_F(WindowsTest, AskPinShowsTheDialogAndSendsTheTypedPin) {
    QelVCOnRead(Request(CMD_ASK_PIN, 0, "ignored"));
    auto dialogs = topLevel<Tfrm_XQian>();
    ASSERT_EQ(dialogs.size(), 1u);
    QPointer<Tfrm_XQian> dialog = dialogs[0];
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("证书认证"));
    EXPECT_EQ(library().keyPin(), "");

    // Enter in an empty PIN box: the message, nothing sent.
    auto* pin = dialog->findChild<QLineEdit*>("edtPwd");
    QTest::keyClick(pin, Qt::Key_Return);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, QString::fromUtf8("密码不能为空"));
    EXPECT_EQ(boxes.boxes[0].icon, MessageIcon::Information);
    EXPECT_TRUE(written().empty());

    // A PIN the key refuses is never sent.
    QTest::keyClicks(pin, "99");
    QTest::keyClick(pin, Qt::Key_Return);
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].text, QString::fromUtf8("错误代码:160"));
    EXPECT_TRUE(written().empty());
    ASSERT_FALSE(dialog.isNull());

    pin->clear();
    QTest::keyClicks(pin, "1234");
    QTest::keyClick(pin, Qt::Key_Return);
    ASSERT_EQ(written().size(), 1u);
    EXPECT_EQ(written()[0].Command, CMD_PIN_RESULT);
    EXPECT_EQ(written()[0].Length, 4);
    EXPECT_EQ(pull(), "1234");
    flushDeletes();
    EXPECT_TRUE(dialog.isNull());
}

TEST_F(WindowsTest, CancelSendsOneEmptyCancelPacket) {
    const TSdkPacket request = Request(CMD_READ_CERT, 0, "", 31337, 0x44);
    QelVCOnRead(request);
    auto dialogs = topLevel<Tfrm_XQian>();
    ASSERT_EQ(dialogs.size(), 1u);
    QPointer<Tfrm_XQian> dialog = dialogs[0];
    QTest::mouseClick(dialog->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    ASSERT_EQ(written().size(), 1u);
    const TSdkPacket& cancelled = written()[0];
    EXPECT_EQ(cancelled.Command, CMD_KEY_CANCELLED);
    EXPECT_EQ(cancelled.Length, 0);
    EXPECT_EQ(cancelled.Offset, 31337);
    EXPECT_EQ(cancelled.Reserved, 0x44);
    EXPECT_EQ(std::string(cancelled.Data, kSdkDataSize), std::string(kSdkDataSize, '\0'));
    flushDeletes();
    EXPECT_TRUE(dialog.isNull());
}

TEST_F(WindowsTest, SealWithThePinFromTheServerSendsTheSignatureWithoutShowingTheDialog) {
    QelVCOnRead(Request(CMD_TRANSFER_BEGIN, 5, "1234"));
    QelVCOnRead(Request(CMD_TRANSFER_LAST, 5, "hello"));
    ASSERT_EQ(written().size(), 2u);
    EXPECT_EQ(written()[1].Command, CMD_TRANSFER_BEGIN);
    EXPECT_EQ(written()[1].Length, 10); // two bytes for each UTF-16 unit of the signature
    EXPECT_EQ(keyLog.calls, (std::vector<std::string>{"open", "sign", "end"}));
    EXPECT_EQ(pull(), utf16le(u"olleh"));
    for (Tfrm_XQian* d : topLevel<Tfrm_XQian>())
        EXPECT_FALSE(d->isVisible());
    flushDeletes();
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(dynamic_cast<Tfrm_XQian*>(w), nullptr) << "the confirmed dialog is released";
}

TEST_F(WindowsTest, CertificateAndIdentifierAreSentAsUtf16) {
    QelVCOnRead(Request(CMD_READ_CERT, 0, "1234"));
    ASSERT_EQ(written().size(), 1u);
    EXPECT_EQ(written()[0].Command, CMD_READ_CERT_RESULT);
    EXPECT_EQ(pull(), utf16le(u"MIIC"));
    written().clear();
    keyLog.calls.clear();
    QelVCOnRead(Request(CMD_CERT_ID, 0, "1234"));
    ASSERT_EQ(written().size(), 1u);
    EXPECT_EQ(written()[0].Command, CMD_CERT_ID_RESULT);
    EXPECT_EQ(pull(), utf16le(u"ID-MIIC"));
    EXPECT_EQ(keyLog.calls, (std::vector<std::string>{"open", "cert", "id", "end"}));
}

TEST_F(WindowsTest, BlankPinFromTheServerShowsTheDialogAndIsKept) {
    QelVCOnRead(Request(CMD_READ_CERT, 0, "   "));
    EXPECT_EQ(library().keyPin(), "   ");
    const auto dialogs = topLevel<Tfrm_XQian>();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(dialogs[0]->isVisible());
    EXPECT_TRUE(written().empty());
}

// A wrong PIN from the server costs the key one try at most: the next request with a PIN
// from the server goes to the user, who sees the dialog.
TEST_F(WindowsTest, AWrongPinFromTheServerIsTriedOncePerSession) {
    QelVCOnRead(Request(CMD_CERT_ID, 0, "0000"));
    EXPECT_EQ(keyLog.calls, std::vector<std::string>{"open"});
    QelVCOnRead(Request(CMD_TRANSFER_BEGIN, 5, "9999"));
    QelVCOnRead(Request(CMD_TRANSFER_LAST, 5, "hello"));
    QelVCOnRead(Request(CMD_READ_CERT, 0, "1234"));
    EXPECT_EQ(keyLog.calls, std::vector<std::string>{"open"});
    EXPECT_EQ(boxes.boxes.size(), 1u);
    const auto dialogs = topLevel<Tfrm_XQian>();
    ASSERT_EQ(dialogs.size(), 2u);
    for (Tfrm_XQian* d : dialogs)
        EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(written().size(), 1u); // only the begin's acknowledgement
    EXPECT_TRUE(notices.empty());

    // A new session may try a server's PIN again.
    LoadCSocket(&CapturePacket);
    QelVCOnRead(Request(CMD_READ_CERT, 0, "1234"));
    ASSERT_EQ(written().size(), 2u);
    EXPECT_EQ(written()[1].Command, CMD_READ_CERT_RESULT);
}

TEST_F(WindowsTest, AKeyWithFewTriesLeftIsNeverOpenedWithTheServersPin) {
    keyTriesLow = true;
    QelVCOnRead(Request(CMD_READ_CERT, 0, "1234"));
    EXPECT_TRUE(keyLog.calls.empty());
    const auto dialogs = topLevel<Tfrm_XQian>();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(dialogs[0]->isVisible());
    EXPECT_TRUE(written().empty());
}

TEST_F(WindowsTest, UseOfTheKeyWithTheServersPinIsShownToTheUser) {
    QelVCOnRead(Request(CMD_TRANSFER_BEGIN, 5, "1234"));
    QelVCOnRead(Request(CMD_TRANSFER_LAST, 5, "hello"));
    QelVCOnRead(Request(CMD_CERT_ID, 0, "1234"));
    EXPECT_EQ(notices, (std::vector<QString>{QString::fromUtf8("服务器程序已使用您的USB卡（签章）。"),
                                             QString::fromUtf8("服务器程序已使用您的USB卡（证书认证）。")}));
    QelVCOnRead(Request(CMD_CERT_ID, 0, "0000")); // a refused PIN used nothing
    EXPECT_EQ(notices.size(), 2u);
}

TEST_F(WindowsTest, WrongPinFromTheServerShowsTheErrorAndReleasesTheHiddenDialog) {
    QelVCOnRead(Request(CMD_CERT_ID, 0, "0000"));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, QString::fromUtf8("错误代码:160"));
    EXPECT_TRUE(written().empty());
    EXPECT_TRUE(topLevel<Tfrm_XQian>().empty()) << "the refused dialog still waits";
    flushDeletes();
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(dynamic_cast<Tfrm_XQian*>(w), nullptr) << "the refused dialog was never released";

    // The server's time-out then finds no dialog: only its message.
    QelVCOnRead(Request(CMD_KEY_TIMEOUT));
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].text, QString::fromUtf8("等待超时！"));
    EXPECT_TRUE(written().empty());
}

TEST_F(WindowsTest, TimeoutWithoutADialogOnlyShowsTheMessage) {
    QelVCOnRead(Request(CMD_PRINT, 0, "/tmp/a.pdf"));
    QelVCOnRead(Request(CMD_KEY_TIMEOUT));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, QString::fromUtf8("等待超时！"));
    EXPECT_EQ(topLevel<TfrmIndigPrint>().size(), 1u);
    EXPECT_TRUE(written().empty());
}

TEST_F(WindowsTest, KeyRequestsEndSilentlyWithoutASigningControl) {
    ServicesPlatform().createSigningControl = [] { return std::unique_ptr<SigningControl>(); };
    QelVCOnRead(Request(CMD_ASK_PIN));
    QelVCOnRead(Request(CMD_READ_CERT, 0, "1234"));
    EXPECT_TRUE(topLevel<Tfrm_XQian>().empty());
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(written().empty());
}

TEST_F(WindowsTest, TimeoutWhileTheDialogWaitsInAMessageBoxReleasesItOnlyAfterItsHandler) {
    BoxesRunningMeanwhile meanwhileBoxes;
    ServicesPlatform().messageBoxes = &meanwhileBoxes;
    QelVCOnRead(Request(CMD_ASK_PIN));
    const auto dialogs = topLevel<Tfrm_XQian>();
    ASSERT_EQ(dialogs.size(), 1u);
    QPointer<Tfrm_XQian> dialog = dialogs[0];

    bool aliveDuringBox = false;
    meanwhileBoxes.meanwhile = [&] {
        QelVCOnRead(Request(CMD_KEY_TIMEOUT));
        flushDeletes(); // what the box's event loop does after the time-out was handled
        aliveDuringBox = !dialog.isNull();
    };
    auto* pin = dialog->findChild<QLineEdit*>("edtPwd");
    QTest::keyClicks(pin, "99"); // refused by the key: "错误代码:160" is shown
    QTest::keyClick(pin, Qt::Key_Return);

    ASSERT_EQ(meanwhileBoxes.boxes.size(), 2u);
    EXPECT_EQ(meanwhileBoxes.boxes[0].text, QString::fromUtf8("错误代码:160"));
    EXPECT_EQ(meanwhileBoxes.boxes[1].text, QString::fromUtf8("等待超时！"));
    EXPECT_TRUE(aliveDuringBox) << "the dialog was released under its own handler";
    flushDeletes();
    EXPECT_TRUE(dialog.isNull());
    EXPECT_TRUE(written().empty());
}

TEST_F(WindowsTest, TimeoutRemovesTheWaitingDialogNotOneAlreadyClosed) {
    // Closed dialogs live on until the event loop deletes them; they wait for nothing.
    for (int i = 0; i < 5; ++i) {
        QelVCOnRead(Request(CMD_ASK_PIN));
        for (Tfrm_XQian* d : topLevel<Tfrm_XQian>())
            if (d->isVisible())
                d->findChild<QPushButton*>("Button1")->click();
    }
    written().clear();
    QelVCOnRead(Request(CMD_ASK_PIN));
    QPointer<Tfrm_XQian> waiting;
    for (Tfrm_XQian* d : topLevel<Tfrm_XQian>())
        if (d->isVisible())
            waiting = d;
    ASSERT_FALSE(waiting.isNull());

    QelVCOnRead(Request(CMD_KEY_TIMEOUT));
    EXPECT_FALSE(waiting->isVisible());
    flushDeletes();
    EXPECT_TRUE(waiting.isNull());
    EXPECT_TRUE(topLevel<Tfrm_XQian>().empty());
    EXPECT_TRUE(written().empty());
}

// In a hidden or seamless session the client shows no other window: closing the key dialog
// (cancelled, confirmed or by its close box), the print window or one of the library's message
// boxes must not end the host.
TEST_F(WindowsTest, ClosingTheKeyDialogOrThePrintWindowLeavesTheHostRunning) {
    for (QWidget* w : QApplication::topLevelWidgets())
        ASSERT_FALSE(w->isVisible()) << w->objectName().toStdString();
    ScopedEnv noLog("JEM_MESSAGE_LOG", std::nullopt);
    QSignalSpy lastWindowClosed(qApp, &QGuiApplication::lastWindowClosed);
    QuitRequests quits;
    QTimer::singleShot(0, qApp, [&] {
        QelVCOnRead(Request(CMD_PRINT, 0, "/tmp/a.pdf"));
        topLevel<TfrmIndigPrint>().at(0)->close();

        QelVCOnRead(Request(CMD_ASK_PIN));
        topLevel<Tfrm_XQian>().at(0)->findChild<QPushButton*>("Button1")->click();
        flushDeletes();
        QelVCOnRead(Request(CMD_ASK_PIN));
        auto* confirmed = topLevel<Tfrm_XQian>().at(0);
        confirmed->findChild<QLineEdit*>("edtPwd")->setText("1234");
        confirmed->findChild<QPushButton*>("btnQianzi")->click();
        flushDeletes();
        QelVCOnRead(Request(CMD_ASK_PIN));
        topLevel<Tfrm_XQian>().at(0)->close();
        // The library's own message boxes on screen ("等待超时！"), answered as a user would.
        RestoreDesktopServicePlatform();
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->accept();
        });
        answer.start(10);
        QelVCOnRead(Request(CMD_KEY_TIMEOUT));
        // A quit that the closing set off is posted by now, so it comes before this.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    });
    QApplication::exec();
    EXPECT_EQ(quits.count, 0) << "closing a services window asked the host to quit";
    EXPECT_EQ(lastWindowClosed.count(), 0);
    EXPECT_EQ(written().size(), 2u); // the cancel and the PIN
}
