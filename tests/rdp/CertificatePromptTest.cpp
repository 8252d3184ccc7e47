#include "CertificatePrompt.h"
#include "RecordingMessageBoxes.h"

#include <gtest/gtest.h>

#include <map>

using namespace jem;

TEST(MessageBoxCertificatePrompt, AnswersMapToTrustAndTheBoxShowsTheFingerprint) {
    qunsetenv("JEM_MESSAGE_LOG");
    CertificateQuestion q;
    q.host = "srv";
    q.port = 3389;
    q.fingerprint = "aa:bb:cc";
    q.changed = true;
    q.oldFingerprint = "11:22";
    struct Case {
        MessageAnswer pressed;
        CertificateAnswer expected;
    };
    for (const Case& c : {Case{MessageAnswer::Yes, CertificateAnswer::AcceptAndRemember},
                          Case{MessageAnswer::No, CertificateAnswer::AcceptOnce},
                          Case{MessageAnswer::Cancel, CertificateAnswer::Reject}}) {
        test::RecordingMessageBoxes boxes;
        boxes.answer = c.pressed;
        MessageBoxCertificatePrompt prompt(boxes);
        EXPECT_EQ(prompt.ask(q), c.expected);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_TRUE(boxes.boxes[0].text.contains("aa:bb:cc"));
        EXPECT_TRUE(boxes.boxes[0].text.contains("11:22"));
        EXPECT_EQ(boxes.boxes[0].buttons, MessageButtons::YesNoCancel);
    }
}

TEST(MessageBoxCertificatePrompt, UnattendedRunsNeverTrustThroughARecordedBox) {
    qputenv("JEM_MESSAGE_LOG", "/dev/null");
    test::RecordingMessageBoxes boxes; // answers with the default button, Yes
    MessageBoxCertificatePrompt prompt(boxes);
    EXPECT_EQ(prompt.ask(CertificateQuestion{}), CertificateAnswer::Reject);
    EXPECT_EQ(boxes.boxes.size(), 1u);
    qunsetenv("JEM_MESSAGE_LOG");
}

namespace {

CertificateQuestion changedCertificate() {
    CertificateQuestion q;
    q.host = "srv";
    q.port = 3389;
    q.subject = "CN=srv";
    q.issuer = "CN=srv";
    q.fingerprint = "aa:bb:cc";
    q.changed = true;
    q.oldFingerprint = "11:22";
    return q;
}

} // namespace

// Enter takes the default answer: for a changed certificate, which may be someone else's, it
// does not connect; an unknown one is trusted from now on. The buttons say what they do.
TEST(MessageBoxCertificatePrompt, AChangedCertificateDoesNotConnectByDefault) {
    qunsetenv("JEM_MESSAGE_LOG");
    struct Case {
        bool changed;
        MessageAnswer enter;
        CertificateAnswer result;
    };
    for (const Case& c : {Case{true, MessageAnswer::Cancel, CertificateAnswer::Reject},
                          Case{false, MessageAnswer::Yes, CertificateAnswer::AcceptAndRemember}}) {
        CertificateQuestion q = changedCertificate();
        q.changed = c.changed;
        test::RecordingMessageBoxes boxes; // answers with the default
        MessageBoxCertificatePrompt prompt(boxes);
        EXPECT_EQ(prompt.ask(q), c.result);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        const MessageChoice& choice = boxes.boxes[0].choice;
        EXPECT_EQ(choice.defaultAnswer, c.enter) << c.changed;
        EXPECT_EQ(choice.yesText, "Trust it from now on");
        EXPECT_EQ(choice.noText, "Connect this time only");
        EXPECT_EQ(choice.cancelText, "Do not connect");
        EXPECT_EQ(prompt.refusedByUser(), c.changed);
        EXPECT_EQ(boxes.boxes[0].text.contains("CHANGED"), c.changed);
    }
}

// The question is in the program's language: every text by its key, "%s" filled in; a key
// the language file lacks keeps the English text.
TEST(MessageBoxCertificatePrompt, TextsComeFromTheLanguage) {
    qunsetenv("JEM_MESSAGE_LOG");
    const std::map<QString, QString> chinese{
        {"CertCaption", "服务器证书"},      {"CertChanged", "警告：%s 的证书已更改。"},
        {"CertPrevious", "先前的指纹：%s"}, {"CertSubject", "主题：%s"},
        {"CertIssuer", "颁发者：%s"},       {"CertFingerprint", "指纹：%s"},
        {"CertTrust", "今后信任此证书"},    {"CertOnce", "仅本次连接"},
        {"CertRefuse", "不连接"},
    };
    test::RecordingMessageBoxes boxes;
    MessageBoxCertificatePrompt prompt(boxes, [&chinese](const char* key) {
        const auto found = chinese.find(QString::fromLatin1(key));
        return found == chinese.end() ? QString() : found->second;
    });
    static_cast<void>(prompt.ask(changedCertificate()));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, "服务器证书");
    EXPECT_EQ(boxes.boxes[0].text, "警告：srv:3389 的证书已更改。\n先前的指纹：11:22\n主题：CN=srv\n"
                                   "颁发者：CN=srv\n指纹：aa:bb:cc");
    EXPECT_EQ(boxes.boxes[0].choice.yesText, "今后信任此证书");
    EXPECT_EQ(boxes.boxes[0].choice.noText, "仅本次连接");
    EXPECT_EQ(boxes.boxes[0].choice.cancelText, "不连接");

    // An unknown certificate: "CertUnknown" is not in this language, so it stays English.
    CertificateQuestion unknown = changedCertificate();
    unknown.changed = false;
    static_cast<void>(prompt.ask(unknown));
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_TRUE(boxes.boxes[1].text.startsWith("The certificate of srv:3389 is not known.\n主题：CN=srv"))
        << boxes.boxes[1].text.toStdString();
}

// Unattended, the recorded box never trusts; its answer "do not connect" (the default of a
// changed certificate) still counts as the refusal it says.
TEST(MessageBoxCertificatePrompt, AnUnattendedRefusalIsARefusal) {
    qputenv("JEM_MESSAGE_LOG", "/dev/null");
    for (bool changed : {true, false}) {
        test::RecordingMessageBoxes boxes;
        MessageBoxCertificatePrompt prompt(boxes);
        CertificateQuestion q = changedCertificate();
        q.changed = changed;
        EXPECT_EQ(prompt.ask(q), CertificateAnswer::Reject);
        EXPECT_EQ(prompt.refusedByUser(), changed);
    }
    qunsetenv("JEM_MESSAGE_LOG");
}
