#include "Pkcs11SigningControl.h"
#include "ServicesFixture.h"
#include "SoftHsmToken.h"
#include "U_XQian.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <p11-kit/pkcs11.h>

using namespace jem;
using namespace jem::test;

namespace {

std::string base64Encode(const std::string& bytes) {
    std::string text(4 * ((bytes.size() + 2) / 3), '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                    reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    return text;
}

std::string utf16le(const QString& text) {
    std::string bytes;
    for (QChar c : text) {
        bytes.push_back(static_cast<char>(c.unicode() & 0xFF));
        bytes.push_back(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

// The ASCII text carried as UTF-16LE code units.
std::string fromUtf16le(const std::string& bytes) {
    std::string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(bytes[i]);
    return text;
}

std::string sha256Hex(const std::string& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : digest) {
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 0xF]);
    }
    return out;
}

class Pkcs11Test : public ServicesTest {
protected:
    static void SetUpTestSuite() { token = new SoftHsmToken; }
    static void TearDownTestSuite() {
        delete token;
        token = nullptr;
    }

    void SetUp() override {
        ASSERT_EQ(token->error(), "");
        ServicesTest::SetUp();
        ServicesPlatform().createSigningControl = []() -> std::unique_ptr<SigningControl> {
            return Pkcs11SigningControl::create({SoftHsmToken::kModule, SoftHsmToken::kLabel});
        };
        // A wrong PIN of an earlier test leaves the token reporting few tries left until the
        // right one is given: each test starts from a token in good standing.
        openKey(SoftHsmToken::kPin);
    }
    static long openKey(const char* pin) {
        auto control = Pkcs11SigningControl::create({SoftHsmToken::kModule, SoftHsmToken::kLabel});
        control->openKey(QString::fromLatin1(pin).toStdU16String());
        return control->errorCode();
    }
    static std::vector<Tfrm_XQian*> keyDialogs() {
        std::vector<Tfrm_XQian*> found;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<Tfrm_XQian*>(w); d && d->isWaiting())
                found.push_back(d);
        return found;
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            w->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ServicesTest::TearDown();
    }

    std::string pull() {
        std::string payload;
        for (int guard = 0; guard < 100; ++guard) {
            QelVCOnRead(Request(CMD_TRANSFER_NEXT));
            const TSdkPacket& reply = written().back();
            payload.append(reply.Data, static_cast<std::size_t>(reply.Length));
            if (reply.Command == CMD_TRANSFER_LAST)
                break;
        }
        return payload;
    }

    static SoftHsmToken* token;
};

SoftHsmToken* Pkcs11Test::token = nullptr;

} // namespace

TEST_F(Pkcs11Test, ControlSignsWithTheTokenKeyAndReadsItsCertificate) {
    auto control = Pkcs11SigningControl::create({SoftHsmToken::kModule, SoftHsmToken::kLabel});
    ASSERT_TRUE(control);
    control->openKey(u"1234");
    ASSERT_EQ(control->errorCode(), 0);
    const QString text = QString::fromUtf8("签章 data 42");
    const std::u16string signature = control->signText(text.toStdU16String());
    ASSERT_EQ(control->errorCode(), 0);
    const std::string signatureText(signature.begin(), signature.end());
    EXPECT_TRUE(VerifyWithCertificate(token->certificateDer(), utf16le(text),
                                      DecodeBase64WithOpenSsl(signatureText)));
    EXPECT_FALSE(VerifyWithCertificate(token->certificateDer(), utf16le(text + "x"),
                                       DecodeBase64WithOpenSsl(signatureText)));

    const std::u16string certificate = control->readCertificate(u"1234");
    ASSERT_EQ(control->errorCode(), 0);
    EXPECT_EQ(DecodeBase64WithOpenSsl(std::string(certificate.begin(), certificate.end())),
              token->certificateDer());
    const std::u16string id = control->readIdentifier(certificate);
    EXPECT_EQ(std::string(id.begin(), id.end()), sha256Hex(token->certificateDer()));
    EXPECT_EQ(control->readIdentifier(certificate), id);
    control->endKeyOperation();
    EXPECT_EQ(control->errorCode(), 0);
}

TEST_F(Pkcs11Test, ControlReportsThePkcs11Codes) {
    auto control = Pkcs11SigningControl::create({SoftHsmToken::kModule, SoftHsmToken::kLabel});
    ASSERT_TRUE(control);
    control->openKey(u"0000");
    EXPECT_EQ(control->errorCode(), static_cast<long>(CKR_PIN_INCORRECT));
    control->signText(u"x");
    EXPECT_EQ(control->errorCode(), static_cast<long>(CKR_USER_NOT_LOGGED_IN));

    auto otherToken = Pkcs11SigningControl::create({SoftHsmToken::kModule, "no such token"});
    ASSERT_TRUE(otherToken);
    otherToken->openKey(u"1234");
    EXPECT_EQ(otherToken->errorCode(), static_cast<long>(CKR_TOKEN_NOT_PRESENT));

    EXPECT_FALSE(Pkcs11SigningControl::create({"/nonexistent/libnothing.so", ""}));
}

TEST_F(Pkcs11Test, AWrongPinIsRefusedWhileAnotherDialogHasTheKeyOpen) {
    auto first = Pkcs11SigningControl::create({SoftHsmToken::kModule, SoftHsmToken::kLabel});
    auto second = Pkcs11SigningControl::create({SoftHsmToken::kModule, SoftHsmToken::kLabel});
    ASSERT_TRUE(first && second);
    first->openKey(u"1234");
    ASSERT_EQ(first->errorCode(), 0);
    second->openKey(u"0000");
    EXPECT_EQ(second->errorCode(), static_cast<long>(CKR_PIN_INCORRECT));
    second->signText(u"x");
    EXPECT_EQ(second->errorCode(), static_cast<long>(CKR_USER_NOT_LOGGED_IN));
    second->openKey(u"1234");
    EXPECT_EQ(second->errorCode(), 0);
    second->signText(u"x");
    EXPECT_EQ(second->errorCode(), 0);
}

TEST_F(Pkcs11Test, SealRequestIsAnsweredWithASignatureOpenSslVerifies) {
    std::string data;
    while (data.size() < 1500)
        data += "合同编号 42：签章数据。";
    QelVCOnRead(Request(CMD_TRANSFER_BEGIN, static_cast<std::int32_t>(data.size()), "1234"));
    TSdkPacket chunk = Request(CMD_TRANSFER_CHUNK, 1024);
    std::memcpy(chunk.Data, data.data(), 1024);
    QelVCOnRead(chunk);
    TSdkPacket last = Request(CMD_TRANSFER_LAST, static_cast<std::int32_t>(data.size() - 1024));
    std::memcpy(last.Data, data.data() + 1024, data.size() - 1024);
    QelVCOnRead(last);

    ASSERT_EQ(written().size(), 3u) << (boxes.boxes.empty() ? "" : boxes.boxes[0].text.toStdString());
    EXPECT_EQ(written()[2].Command, CMD_TRANSFER_BEGIN);
    const std::string signature = pull();
    EXPECT_EQ(static_cast<std::int32_t>(signature.size()), written()[2].Length);
    EXPECT_TRUE(VerifyWithCertificate(token->certificateDer(), utf16le(QString::fromUtf8(data)),
                                      DecodeBase64WithOpenSsl(fromUtf16le(signature))));
    EXPECT_TRUE(boxes.boxes.empty());
    // The server's PIN signed without the dialog: the user is told the key was used.
    EXPECT_EQ(notices, std::vector<QString>{QString::fromUtf8("服务器程序已使用您的USB卡（签章）。")});
}

// After a wrong PIN the token reports a low try count: a PIN from the server, even the right
// one, is not tried on it any more; the user gets the dialog and decides.
TEST_F(Pkcs11Test, AServerPinIsNotTriedOnAKeyWithFewTriesLeft) {
    ASSERT_EQ(openKey("0000"), static_cast<long>(CKR_PIN_INCORRECT));
    auto control = Pkcs11SigningControl::create({SoftHsmToken::kModule, SoftHsmToken::kLabel});
    EXPECT_TRUE(control->pinTriesLow());

    QelVCOnRead(Request(CMD_READ_CERT, 0, SoftHsmToken::kPin));
    EXPECT_TRUE(written().empty());
    EXPECT_TRUE(boxes.boxes.empty());
    ASSERT_EQ(keyDialogs().size(), 1u);
    Tfrm_XQian* dialog = keyDialogs()[0];
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->findChild<QLineEdit*>("edtPwd")->text().isEmpty());

    // The user's own PIN opens the key and restores the count.
    QTest::keyClicks(dialog->findChild<QLineEdit*>("edtPwd"), SoftHsmToken::kPin);
    QTest::mouseClick(dialog->findChild<QPushButton*>("btnQianzi"), Qt::LeftButton);
    ASSERT_EQ(written().size(), 1u);
    EXPECT_EQ(written()[0].Command, CMD_READ_CERT_RESULT);
    EXPECT_FALSE(control->pinTriesLow());
    EXPECT_TRUE(notices.empty());
}

TEST_F(Pkcs11Test, CertificateAndIdentifierAreTransferred) {
    QelVCOnRead(Request(CMD_READ_CERT, 0, "1234"));
    ASSERT_EQ(written().size(), 1u);
    EXPECT_EQ(written()[0].Command, CMD_READ_CERT_RESULT);
    EXPECT_EQ(fromUtf16le(pull()), base64Encode(token->certificateDer()));

    written().clear();
    QelVCOnRead(Request(CMD_CERT_ID, 0, "1234"));
    ASSERT_EQ(written().size(), 1u);
    EXPECT_EQ(written()[0].Command, CMD_CERT_ID_RESULT);
    EXPECT_EQ(written()[0].Length, 128);
    EXPECT_EQ(fromUtf16le(pull()), sha256Hex(token->certificateDer()));
}

TEST_F(Pkcs11Test, WrongPinShowsTheErrorBoxAndSendsNothing) {
    QelVCOnRead(Request(CMD_CERT_ID, 0, "0000"));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, QString::fromUtf8("错误代码:%1").arg(CKR_PIN_INCORRECT));
    EXPECT_EQ(boxes.boxes[0].caption, QString::fromUtf8("提示信息"));
    EXPECT_EQ(boxes.boxes[0].icon, MessageIcon::Error);
    EXPECT_TRUE(written().empty());
}

TEST_F(Pkcs11Test, CancelSendsOneKeyCancelled) {
    QelVCOnRead(Request(CMD_ASK_PIN, 0, "", 7));
    Tfrm_XQian* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<Tfrm_XQian*>(w))
            dialog = d;
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    ASSERT_EQ(written().size(), 1u);
    EXPECT_EQ(written()[0].Command, CMD_KEY_CANCELLED);
    EXPECT_EQ(written()[0].Length, 0);
    EXPECT_EQ(written()[0].Offset, 7);
}

// A request whose PIN the key refuses leaves no dialog behind: otherwise every such request
// kept a hidden dialog with an open signing control, and the server's time-out took one of
// them instead of the dialog the user sees. Only the first wrong PIN is tried: the next
// requests go to the user.
TEST_F(Pkcs11Test, AWrongServerPinLeavesNoDialogAndTheNextRequestsGoToTheUser) {
    QelVCOnRead(Request(CMD_CERT_ID, 0, "0000"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, QString::fromUtf8("错误代码:%1").arg(CKR_PIN_INCORRECT));
    EXPECT_TRUE(keyDialogs().empty()) << "the refused dialog is still alive";

    QelVCOnRead(Request(CMD_READ_CERT, 0, "9999"));
    EXPECT_EQ(boxes.boxes.size(), 1u) << "a second server PIN was tried";
    ASSERT_EQ(keyDialogs().size(), 1u);
    QPointer<Tfrm_XQian> visible = keyDialogs()[0];
    EXPECT_TRUE(visible->isVisible());
    QelVCOnRead(Request(CMD_KEY_TIMEOUT));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(visible.isNull()) << "the time-out left the dialog the user sees on screen";
    EXPECT_TRUE(keyDialogs().empty());
    EXPECT_TRUE(written().empty());
}
