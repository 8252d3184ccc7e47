#include "CertificatePrompt.h"
#include "RecordingMessageBoxes.h"

#include <gtest/gtest.h>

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
