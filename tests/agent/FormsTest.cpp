// The login dialog, the settings page and the login loop, driven in this process with the
// message interface recorded and the dialog answered as a user would.
#include "AgentFixture.h"
#include "AgentLinks.h"
#include "AppCatalogueView.h"
#include "ClientMain.h"
#include "Encoding.h"
#include "IniFile.h"
#include "LanguageStyle.h"
#include "RecordingMessageBoxes.h"
#include "RecordingOpener.h"
#include "TestPaths.h"
#include "unitAuth.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>

namespace jem::test {
namespace {

// Builds a new language style on every call. makeForm() hands this function to the form as its
// factory, and Text() reads its expectations through it, so shown and expected texts come from the
// same Resource.ini and the tests repeat no captions.
std::unique_ptr<TLanguageStyle> English() {
    return TLanguageStyle::Create(binDir() / "Resource.ini", 1033, binDir().string() + "/");
}

// The style is created at the first call and kept for the rest of the process. It is a separate
// instance from the one a form creates, so looking up an expectation does not touch the form under
// test.
QString Text(const char* key) {
    static auto language = English();
    return QString::fromStdString(language->GetText(key));
}

// GoogleTest builds a new fixture object for each test, so the home folder, the recorded boxes and
// the opener start fresh there. Within one test they accumulate, which is why loops over several
// cases clear boxes.boxes before they count.
class AgentFormsTest : public ::testing::Test {
protected:
    // Qt needs its application object before the first widget is constructed, so this runs ahead
    // of every test body and its makeForm() call.
    void SetUp() override { agentTestApp(); }

    // Wires a form to the fixture: messages and opened addresses go to the recorders, and the fake
    // client stands in for the real one so that home.clientStarts() can tell what was launched.
    // The form is only constructed here; a test calls StartAgent() itself when it wants the login
    // loop.
    std::unique_ptr<TfrmClientMain> makeForm(QStringList arguments = {}) {
        AgentEnvironment env;
        env.messages = &boxes;
        env.opener = &opener;
        env.arguments = std::move(arguments);
        env.createLanguageStyle = English;
        env.clientProgram = home.fakeClient().string();
        return std::make_unique<TfrmClientMain>(std::move(env));
    }

    // Answers every showing of the login dialog with `answer` (called with the showing's
    // number, from 1) once the dialog's own event loop runs, as a user at the keyboard would.
    void answerDialog(TfrmUnitAuth* dialog, std::function<void(TfrmUnitAuth&, int)> answer) {
        // The filter is a child of the dialog, so Qt deletes it together with the dialog. The
        // answer it holds often captures locals of the test by reference, and these must still
        // exist whenever the dialog is shown.
        class OnShow : public QObject {
        public:
            OnShow(TfrmUnitAuth* d, std::function<void(TfrmUnitAuth&, int)> a)
                : QObject(d), d_(d), a_(std::move(a)) {}
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (watched == d_ && event->type() == QEvent::Show) {
                    const int showing = ++showings_;
                    // The Show event arrives while exec() is still showing the dialog, before its
                    // event loop runs. A click made here would close a dialog that has no loop to
                    // end yet, so the zero timer postpones the answer until the loop turns. The
                    // showing's number is copied, so a later showing cannot change it.
                    QTimer::singleShot(0, d_, [this, showing] { a_(*d_, showing); });
                }
                // False lets the event continue to the dialog, whose own handling of being shown
                // is part of what is tested.
                return false;
            }

        private:
            TfrmUnitAuth* d_;
            std::function<void(TfrmUnitAuth&, int)> a_;
            // Lives as long as the filter, so the count runs on over repeated showings of one
            // dialog: the first answer gets 1, the next 2.
            int showings_ = 0;
        };
        dialog->installEventFilter(new OnShow(dialog, std::move(answer)));
    }

    // The password is entered by key events because setText() resets a line edit's modified flag.
    // The login code uses that flag to tell a typed password, which must be hashed, from a stored
    // digest that is merely displayed.
    static void typeLogin(TfrmUnitAuth& d, const QString& url, const QString& user, const QString& password) {
        d.edtFarmURL->setText(url);
        d.edtFarmUser->setText(user);
        d.edtFarmPwd->clear();
        QTest::keyClicks(d.edtFarmPwd, password);
    }

    // Keeps the order in which the boxes appeared, so one comparison with an expected vector
    // checks their number, order and wording together.
    std::vector<QString> boxTexts() const {
        std::vector<QString> texts;
        for (const auto& b : boxes.boxes)
            texts.push_back(b.text);
        return texts;
    }

    AgentHome home;
    // The form's environment holds plain pointers to these two recorders. A form must therefore be
    // destroyed before the fixture, which holds for forms owned by a local of the test body.
    RecordingMessageBoxes boxes;
    RecordingOpener opener;
};

// The answer ignores the showing's number and fails each time, so nothing but the limit inside
// StartAgent() ends the loop. Giving up returns -1, which differs from the -2 of a cancelled
// dialog.
TEST_F(AgentFormsTest, ThreeFailedLoginsGiveThreeNumberedBoxes) {
    Farmd farmd;
    farmd.start();
    auto form = makeForm();
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(farmd.port());
    answerDialog(form->loginDialog(), [&](TfrmUnitAuth& d, int) {
        typeLogin(d, url, "demo", "wrong");
        d.btnlogin->click();
    });
    EXPECT_EQ(form->StartAgent(), -1);
    // The last box says that the agent ends now.
    std::vector<QString> expected;
    // The language text carries a %d placeholder that is filled with the attempt's number, so the
    // three expected boxes differ in 1, 2 and 3.
    for (const char* n : {"1", "2", "3"})
        expected.push_back(Text("ConnectDFailed").replace("%d", n));
    expected.back() += "\n" + Text("LogonGiveUp");
    EXPECT_EQ(boxTexts(), expected);
    for (const auto& b : boxes.boxes) {
        EXPECT_EQ(b.caption, Text("sInfoCaption"));
        EXPECT_EQ(b.icon, MessageIcon::Error);
    }
    // A start that gave up must not leave a tray icon behind.
    EXPECT_FALSE(form->RxTrayIcon1->isVisible());
    // Nothing that failed was saved.
    EXPECT_FALSE(std::filesystem::exists(home.settingsFile()));
}

// Uses four unreachable attempts, one more than the three refused logins that end the agent. If
// these counted as well, StartAgent() would return -1 after the third; instead the dialog comes a
// fifth time and its Cancel gives -2.
TEST_F(AgentFormsTest, AServerThatCannotBeReachedIsNoFailedAttempt) {
    auto form = makeForm();
    const QString down = QStringLiteral("http://127.0.0.1:%1").arg(FreeLoopbackPort());
    answerDialog(form->loginDialog(), [&](TfrmUnitAuth& d, int showing) {
        if (showing <= 4) {
            typeLogin(d, down, "demo", "demo");
            d.btnlogin->click();
        } else {
            d.btnCancel->click();
        }
    });
    EXPECT_EQ(form->StartAgent(), -2);
    // The same text four times: these boxes carry no attempt number, unlike those of a refused
    // login.
    EXPECT_EQ(boxTexts(), std::vector<QString>(4, Text("ConnectFailed")));
}

TEST_F(AgentFormsTest, CancellingTheDialogEndsTheStart) {
    auto form = makeForm();
    answerDialog(form->loginDialog(), [](TfrmUnitAuth& d, int) { d.btnCancel->click(); });
    EXPECT_EQ(form->StartAgent(), -2);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_FALSE(std::filesystem::exists(home.settingsFile()));
}

// Guards against a confirmation left over from the first showing. If the close box were taken for
// another confirmation, the wrong password would be tried again and a second box would appear.
TEST_F(AgentFormsTest, ClosingTheDialogAfterAFailedLoginDoesNotConfirmIt) {
    Farmd farmd;
    farmd.start();
    auto form = makeForm();
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(farmd.port());
    answerDialog(form->loginDialog(), [&](TfrmUnitAuth& d, int showing) {
        if (showing == 1) {
            typeLogin(d, url, "demo", "wrong");
            d.btnlogin->click();
        } else {
            d.reject(); // the close box
        }
    });
    // The result is that of a cancel, so closing the window and pressing Cancel are equivalent for
    // the login loop.
    EXPECT_EQ(form->StartAgent(), -2);
    EXPECT_EQ(boxes.boxes.size(), 1u);
}

TEST_F(AgentFormsTest, DialogLoginStoresTheMD5TextAndShowsTheCatalogue) {
    Farmd farmd;
    farmd.start();
    auto form = makeForm();
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(farmd.port());
    answerDialog(form->loginDialog(), [&](TfrmUnitAuth& d, int) {
        typeLogin(d, url, "demo", "demo");
        d.cbxAutoLogin->setChecked(true);
        d.btnlogin->click();
    });
    EXPECT_EQ(form->StartAgent(), 0);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(form->AppList().size(), 9u);
    EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet4);
    // The dialog was given the plain word, but the settings hold its MD5 text: the hashing happens
    // when the dialog is read, before anything is stored.
    EXPECT_EQ(form->farmSettings().PassWord.str(), kDemoPasswordMD5);

    // Stored protected, read back as the MD5 text.
    const std::string stored = IniFile::load(home.settingsFile()).readString("Farm", "PassWord");
    // The raw value in the file may contain neither the digest nor the digest written as hex, so a
    // mere change of notation would not pass as protection.
    EXPECT_EQ(stored.find(kDemoPasswordMD5), std::string::npos);
    EXPECT_EQ(stored.find(HexEncodeText(kDemoPasswordMD5)), std::string::npos);
    // Starts from an empty structure, so the values checked below can only have come from the
    // file, not from the form's memory.
    TFarmSettings reread{};
    ReadFarmSettings(reread);
    EXPECT_EQ(reread.PassWord.str(), kDemoPasswordMD5);
    EXPECT_TRUE(reread.AutoLogin);
    EXPECT_EQ(reread.FarmPort, farmd.port());
}

// With preset settings and automatic login, StartAgent() gets through without the dialog. That is
// why no answer is installed here; a dialog that did appear would wait for input that never comes.
TEST_F(AgentFormsTest, DoubleClickOnAnApplicationLaunchesIt) {
    Farmd farmd;
    farmd.start();
    home.presetSettings(farmd.port(), true);
    auto form = makeForm();
    ASSERT_EQ(form->StartAgent(), 0);
    QListWidget* list = form->catalogueView->lvApplications;
    const auto found = list->findItems("Notepad", Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    // The slot below is called directly, without a mouse position, so the entry has to be made
    // current and selected beforehand.
    list->setCurrentItem(found[0]);
    found[0]->setSelected(true);
    form->catalogueView->lvApplicationsDblClick();
    // The client is a process of its own and reports its start with a delay, so the test waits
    // before it compares. The exact vector then also shows that one double click started it once.
    ASSERT_TRUE(home.waitForClientStarts(1));
    EXPECT_EQ(home.clientStarts(),
              std::vector<std::string>{(home.dataFolder() / "APP_NOTEPAD.jem").string()});
    // Launching also records the application's ID as the default one in the settings.
    EXPECT_EQ(form->farmSettings().DefaultAppID.str(), "APP_NOTEPAD");
    EXPECT_TRUE(boxes.boxes.empty());
}

// Checks that validation runs in the order address, user, password and stops at the first gap. The
// second case leaves user and password both empty, yet exactly one box appears and it is about the
// user name.
TEST_F(AgentFormsTest, ValidateLoginReportsTheFirstEmptyField) {
    auto form = makeForm();
    TfrmUnitAuth& d = *form->loginDialog();
    struct Case {
        QString url, user, password;
        const char* key;
    };
    for (const Case& c : {Case{"", "u", "p", "NoURL"}, Case{"http://h", "", "", "NoLoginName"},
                          Case{"http://h", "u", "", "NOPassWord"}}) {
        boxes.boxes.clear();
        d.edtFarmURL->setText(c.url);
        d.edtFarmUser->setText(c.user);
        d.edtFarmPwd->setText(c.password);
        EXPECT_EQ(d.ValidateLogin(), -1) << c.key;
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].caption, Text("QelAgnetInfo"));
        EXPECT_EQ(boxes.boxes[0].text, Text(c.key));
        EXPECT_EQ(boxes.boxes[0].icon, MessageIcon::Information);
    }
    // The test is for an empty field, not a blank one: a single space counts as a password.
    // Address and user are still filled from the last case, so validation now succeeds with 0.
    d.edtFarmPwd->setText(" ");
    EXPECT_EQ(d.ValidateLogin(), 0);
}

TEST_F(AgentFormsTest, NetworkPanelTogglesHeightAndCaption) {
    auto form = makeForm();
    TfrmUnitAuth& d = *form->loginDialog();
    // show() instead of exec() keeps control in the test, so the panel can be toggled and measured
    // step by step.
    d.show();
    EXPECT_FALSE(d.networkPanelShown());
    EXPECT_EQ(d.height(), TfrmUnitAuth::kClosedHeight);
    EXPECT_EQ(d.btnNetSet->text(), Text("netSettingDown"));
    EXPECT_EQ(d.windowTitle(), Text("JEMCLIENTAGENTCAPTION"));
    d.btnNetSet->click();
    EXPECT_TRUE(d.networkPanelShown());
    EXPECT_EQ(d.height(), d.openHeight());
    // The open height is made up of the closed height, one layout gap and the panel. Anyone who
    // changes the panel's contents or the layout's spacing changes this sum, not a constant.
    EXPECT_EQ(d.height(), TfrmUnitAuth::kClosedHeight + d.layout()->spacing() + d.Panel1->height());
    EXPECT_EQ(d.btnNetSet->text(), Text("netSettingUp"));
    d.btnNetSet->click();
    EXPECT_EQ(d.height(), TfrmUnitAuth::kClosedHeight);
    // Every showing starts collapsed.
    d.btnNetSet->click();
    // The panel is open at this point, so the check after the next show() proves that showing the
    // dialog collapses it.
    d.hide();
    d.show();
    EXPECT_FALSE(d.networkPanelShown());
    d.hide();
}

// The settings page and the login dialog each have their own set of proxy fields, and both have to
// follow the same rule.
TEST_F(AgentFormsTest, ProxyTypeSetsTheFieldState) {
    auto form = makeForm();
    for (const ProxyFields* p : {&form->proxy, &form->loginDialog()->proxy}) {
        ASSERT_EQ(p->cmbProxyType->count(), 4);
        EXPECT_EQ(p->cmbProxyType->itemText(2), Text("PROXYSETTYPE2"));
        for (int type : {0, 1, 2, 3}) {
            // A combo box signals a change only when its index really changes. If it already
            // stands at 0, the first round therefore checks the state the form set up itself.
            p->cmbProxyType->setCurrentIndex(type);
            // Types 0 and 1 need no proxy address, so the panel and its test button are off; types
            // 2 and 3 turn both on.
            const bool on = type >= 2;
            EXPECT_EQ(p->Panel4->isEnabled(), on) << type;
            EXPECT_EQ(p->btnConnectProxyTest->isEnabled(), on) << type;
            // A disabled field takes the button colour as its background, so that it looks
            // inactive as well as being so.
            const QColor expected = QApplication::palette().color(on ? QPalette::Base : QPalette::Button);
            EXPECT_EQ(p->edtProxyAddress->palette().color(QPalette::Base), expected) << type;
        }
    }
}

TEST_F(AgentFormsTest, PasswordFieldsFollowAutoLoginAndTheEditedFlag) {
    auto form = makeForm();
    TFarmSettings& farm = form->farmSettings();
    farm.PassWord = kDemoPasswordMD5;
    // Longer than the setting can hold: 300 characters are assigned here, and the check further
    // down finds exactly 255 after the dialog was read.
    farm.UserName = std::string(300, 'u');

    // Without automatic login the stored password is not displayed, although it is still in the
    // settings; both password fields stay empty.
    farm.AutoLogin = false;
    form->ShowFarmSettings();
    EXPECT_TRUE(form->edtFarmPwd->text().isEmpty());
    EXPECT_TRUE(form->loginDialog()->edtFarmPwd->text().isEmpty());

    farm.AutoLogin = true;
    form->ShowFarmSettings();
    TfrmUnitAuth& d = *form->loginDialog();
    EXPECT_EQ(d.edtFarmPwd->text(), kDemoPasswordMD5);
    // Confirming without typing keeps the stored value.
    form->ReadLoginDialog(d.edtFarmPwd->isModified());
    EXPECT_EQ(farm.PassWord.str(), kDemoPasswordMD5);
    EXPECT_EQ(farm.UserName.str(), std::string(255, 'u'));
    // Typing the same 32 digits stores their MD5 text.
    d.edtFarmPwd->clear();
    // The field shows the very same characters as before, but now they were typed. Only the
    // modified flag tells the two situations apart, so this time they are treated as a password
    // and hashed.
    QTest::keyClicks(d.edtFarmPwd, kDemoPasswordMD5);
    form->ReadLoginDialog(d.edtFarmPwd->isModified());
    EXPECT_EQ(farm.PassWord.str(), MD5Text(kDemoPasswordMD5));

    // The settings page: an empty, untouched field keeps the stored password; the dialog
    // would store it empty.
    farm.PassWord = kDemoPasswordMD5;
    farm.AutoLogin = false;
    form->ShowFarmSettings();
    // The page has to be read before the dialog, because reading the dialog empties farm.PassWord
    // and would leave nothing for this check to find.
    form->ReadSettingsPage(form->edtFarmPwd->isModified());
    EXPECT_EQ(farm.PassWord.str(), kDemoPasswordMD5);
    form->ReadLoginDialog(d.edtFarmPwd->isModified());
    EXPECT_EQ(farm.PassWord.str(), "");
}

TEST_F(AgentFormsTest, SettingsPageConnectReportsFailureAndSavesNothing) {
    auto form = makeForm();
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(FreeLoopbackPort());
    form->edtFarmURL->setText(url);
    form->edtFarmUser->setText("demo");
    QTest::keyClicks(form->edtFarmPwd, "demo");
    form->proxy.cmbProxyType->setCurrentIndex(2);
    form->proxy.edtProxyAddress->setText("proxy.example");
    // Text that is not a number must not stop the form. The last check of this test shows that it
    // is read as port 0.
    form->proxy.edtProxyPort->setText("no number");
    form->Button2->click();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, Text("ConnectFailed"));
    EXPECT_EQ(boxes.boxes[0].icon, MessageIcon::Error);
    // The connection did not work: nothing is saved, the agent's settings are as they were,
    // and the page keeps what was typed, the cursor in the address.
    EXPECT_FALSE(std::filesystem::exists(home.settingsFile()));
    // The page's values were tried without becoming the agent's settings: the host is still empty,
    // as it was before the click.
    EXPECT_EQ(form->farmSettings().FarmHost.str(), "");
    EXPECT_EQ(form->edtFarmURL->text(), url);
    // focusWidget() names the child that has the focus within this window, whether or not the
    // window is shown or active, so the check does not depend on the desktop.
    EXPECT_EQ(form->focusWidget(), form->edtFarmURL);
    // What the page gives the settings.
    form->ReadSettingsPage(form->edtFarmPwd->isModified());
    const TFarmSettings& read = form->farmSettings();
    EXPECT_EQ(read.UserName.str(), "demo");
    EXPECT_EQ(read.PassWord.str(), kDemoPasswordMD5);
    EXPECT_EQ(read.ProxyType, 2);
    EXPECT_EQ(read.ProxyServer.str(), "proxy.example");
    EXPECT_EQ(read.ProxyPort, 0);
}

// The catalogue in the window's own size: typical names show whole under their icons, a name
// of two words over at most two lines, and every item lies inside the view.
TEST_F(AgentFormsTest, CaptionsOfTypicalNamesShowWholeInTheDefaultWindow) {
    Farmd farmd;
    std::string folders = readFile(farmd.catalogue() / "folders.ini");
    const std::string office = "Name=Office\n";
    // replace() throws when it is given a position that was not found, so a changed catalogue file
    // stops the test here with a clear message.
    ASSERT_NE(folders.find(office), std::string::npos);
    folders.replace(folders.find(office), office.size(), "Name=Office Tools\n");
    farmd.write("folders.ini", folders);
    // The renamed folder is written before the server starts, so no catalogue can be delivered
    // with the old name.
    farmd.start();
    home.presetSettings(farmd.port(), true);
    auto form = makeForm();
    ASSERT_EQ(form->StartAgent(), 0);
    form->show();
    // The rectangles measured below are those of a view that has been laid out at its real size,
    // so the window has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_EQ(form->size(), QSize(TfrmClientMain::kClientWidth, TfrmClientMain::kClientHeight));

    QListWidget* list = form->catalogueView->lvApplications;
    const QRect viewport = list->viewport()->rect();
    // The style leaves this margin on each side of a caption.
    const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    // The exact match matters here: a search for part of a name would find Office Tools as well
    // when asked for Tools.
    for (const char* name : {"Notepad", "Terminal", "Office Tools", "Tools"}) {
        const auto found = list->findItems(QString::fromUtf8(name), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name;
        const QRect cell = list->visualItemRect(found[0]);
        EXPECT_TRUE(viewport.contains(cell)) << name;
        // The margin is taken off on both sides: a cell 96 pixels wide with a margin of 3 would
        // leave 90 for the text.
        const int width = cell.width() - 2 * margin;
        QTextLayout layout(found[0]->text(), list->font());
        QTextOption wrap;
        // This mode breaks between words and never inside one. A word that is too long therefore
        // sticks out of its line, which the width check in the loop detects.
        wrap.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(wrap);
        layout.beginLayout();
        int lines = 0;
        // Repeats the wrapping of the caption to count its lines. Each line gets its width before
        // the next is created, since that width decides where the next one starts; an invalid line
        // means the text is used up.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            EXPECT_LE(line.naturalTextWidth(), width) << name << ": a word wider than its cell";
            ++lines;
        }
        layout.endLayout();
        EXPECT_LE(lines, 2) << name;
        // The icon and all counted lines have to fit into the cell's height, otherwise the caption
        // would be cut off at the bottom.
        EXPECT_GE(cell.height(), list->iconSize().height() + lines * list->fontMetrics().lineSpacing())
            << name;
    }
}

// Returns an empty string for an object without an accessible interface, so a comparison with a
// label's text fails normally instead of following a null pointer.
QString AccessibleName(QObject* object) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(object);
    return a ? a->text(QAccessible::Name) : QString();
}

// Keys reach the widget as a user's would.
void Press(QWidget* widget, Qt::Key key) {
    QTest::keyClick(widget, key);
}

TEST_F(AgentFormsTest, LoginDialogStartsInTheFirstEmptyFieldAndNamesItsFields) {
    auto form = makeForm();
    std::vector<QWidget*> focused;
    answerDialog(form->loginDialog(), [&](TfrmUnitAuth& d, int showing) {
        // The first showing has empty fields, so the focus should be in the address. It leaves
        // address and user filled, which makes the password the first empty field of the second
        // showing.
        focused.push_back(d.focusWidget());
        if (showing == 1) {
            d.edtFarmURL->setText("http://127.0.0.1:1");
            d.edtFarmUser->setText("demo");
            d.reject();
        } else {
            d.btnCancel->click();
        }
    });
    TfrmUnitAuth& d = *form->loginDialog();
    // The dialog is run directly, without StartAgent(), so no login is attempted between the two
    // showings and the texts entered in the first are still there in the second.
    d.exec();
    d.exec();
    EXPECT_EQ(focused, (std::vector<QWidget*>{d.edtFarmURL, d.edtFarmPwd}));
    // Screen readers read each field by its label (a combo box's name is its choice: its label
    // is the relation).
    const std::pair<QWidget*, QLabel*> fields[] = {{d.edtFarmURL, d.Label3},
                                                   {d.edtFarmUser, d.Label1},
                                                   {d.edtFarmPwd, d.Label2},
                                                   {d.proxy.cmbProxyType, d.proxy.Label7},
                                                   {d.proxy.edtProxyAddress, d.proxy.Label8},
                                                   {form->edtFarmURL, form->Label3}};
    for (const auto& [field, label] : fields) {
        const std::string name = field->objectName().toStdString();
        EXPECT_FALSE(label->text().isEmpty()) << name;
        if (qobject_cast<QLineEdit*>(field)) {
            EXPECT_EQ(AccessibleName(field), label->text()) << name;
        }
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(field);
        ASSERT_NE(a, nullptr) << name;
        // Asks for the objects that label this field. There must be exactly one, and it must be
        // the label standing beside it, which covers the combo box that the name check above
        // leaves out.
        const auto labelledBy = a->relations(QAccessible::Label);
        ASSERT_EQ(labelledBy.size(), 1) << name;
        EXPECT_EQ(labelledBy[0].first->object(), label) << name;
    }
}

TEST_F(AgentFormsTest, CatalogueWorksFromTheKeyboard) {
    Farmd farmd;
    farmd.start();
    home.presetSettings(farmd.port(), true);
    auto form = makeForm();
    ASSERT_EQ(form->StartAgent(), 0);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    TAppCatalogueView& view = *form->catalogueView;
    QListWidget* list = view.lvApplications;
    EXPECT_EQ(form->focusWidget(), list);
    // The keys act on the current entry, so the list has to have one as soon as the catalogue
    // appears, without a click.
    ASSERT_NE(list->currentItem(), nullptr);

    const auto select = [&](const char* caption) {
        const auto found = list->findItems(QString::fromUtf8(caption), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << caption;
        list->setCurrentItem(found[0]);
    };
    select("Office");
    Press(list, Qt::Key_Return);
    // Return on a folder opens it, and Backspace leads back to the top level, whose folder ID is
    // the empty string.
    EXPECT_EQ(view.shownFolder(), "FOLDER_OFFICE");
    Press(list, Qt::Key_Backspace);
    EXPECT_EQ(view.shownFolder(), "");
    select("Notepad");
    // The keypad's Enter has a different key code from Return, so both are tried: one on a folder,
    // the other on an application.
    Press(list, Qt::Key_Enter);
    ASSERT_TRUE(home.waitForClientStarts(1));
    EXPECT_EQ(home.clientStarts(),
              std::vector<std::string>{(home.dataFolder() / "APP_NOTEPAD.jem").string()});

    // Each entry is read by its caption.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), Text("JEMAGENTTABHSEET4"));
    QStringList names;
    for (int i = 0; i < a->childCount(); ++i)
        names << a->child(i)->text(QAccessible::Name);
    EXPECT_TRUE(names.contains("Notepad") && names.contains("Office")) << names.join(',').toStdString();

    // Every toolbar button: a name, a key, and a tooltip that tells both.
    struct Case {
        QToolButton* button;
        const char* key;
    };
    for (const Case& c : {Case{view.spbtnBack, "ViewBack"}, Case{view.spBtnHome, "ViewHome"},
                          Case{view.spBtnRefresh, "ViewRefresh"}}) {
        const QString name = Text(c.key);
        EXPECT_FALSE(name.isEmpty()) << c.key;
        EXPECT_EQ(AccessibleName(c.button), name) << c.key;
        EXPECT_FALSE(c.button->shortcut().isEmpty()) << c.key;
        EXPECT_TRUE(c.button->toolTip().startsWith(name)) << c.key;
        // The key is compared in the spelling of the platform, as the user reads it in the
        // tooltip.
        EXPECT_TRUE(c.button->toolTip().contains(c.button->shortcut().toString(QKeySequence::NativeText)))
            << c.key;
    }
    // The folder is opened again so that going back has a visible effect.
    select("Office");
    Press(list, Qt::Key_Return);
    // A shortcut presses its button as a click would, a moment later.
    QTest::keyClick(list, Qt::Key_Left, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.shownFolder().empty(); }));
    // The spy is connected before the key is sent. Its wait() then looks for a signal that arrives
    // from that moment on, which fits because the shortcut presses the button with a short delay.
    QSignalSpy refreshed(&view, &TAppCatalogueView::refreshClicked);
    QTest::keyClick(list, Qt::Key_F5);
    EXPECT_TRUE(refreshed.wait(2000));
}

TEST_F(AgentFormsTest, CaptionsComeFromTheLanguageFile) {
    auto form = makeForm();
    EXPECT_EQ(form->windowTitle(), Text("JEMCLIENTAGENTCAPTION"));
    EXPECT_EQ(form->ActMainForm->text(), Text("QELMainForm"));
    EXPECT_EQ(form->ActExit->text(), Text("QELExit"));
    EXPECT_EQ(form->Button2->text(), Text("AGENTCONNSERVER"));
    // One label shows two language entries joined by a line break, so both keys have to be present
    // in the language file.
    EXPECT_EQ(form->proxy.Label12->text(), Text("AGENTCONFIGLABEL12") + "\r\n" + Text("AGENTCONFIGLABEL13"));
    EXPECT_EQ(form->loginDialog()->btnlogin->text(), Text("LogonCaption"));
    EXPECT_EQ(form->loginDialog()->proxy.Label11->text(), Text("AGENTCONFIGLABEL2"));
    // The tray menu: two separators, show, About, a separator, Exit.
    const auto actions = form->PopupMenu1->actions();
    // Stops the test before the indexed accesses below if the menu has a different number of
    // entries.
    ASSERT_EQ(actions.size(), 6);
    EXPECT_TRUE(actions[0]->isSeparator() && actions[1]->isSeparator() && actions[4]->isSeparator());
    EXPECT_EQ(actions[2], form->ActMainForm);
    EXPECT_EQ(actions[3], form->ActAbout);
    EXPECT_EQ(actions[5], form->ActExit);
}

TEST_F(AgentFormsTest, EitherActivationOfTheTrayIconShowsTheWindow) {
    auto form = makeForm();
    // Status-notifier trays send a single activation, other trays a double click.
    for (const auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick}) {
        form->hide();
        // The signal is emitted by hand, so no real tray is needed. The window is hidden again
        // before each kind of activation, so its appearance is due to that one.
        emit form->RxTrayIcon1->activated(reason);
        EXPECT_TRUE(form->isVisible()) << reason;
    }
}

// An instance link whose probe and monitor answer as a script says.
struct ScriptedInstance {
    std::vector<int> probes; // results of the probes in turn; the last one repeats
    // Counts every probe asked for, and may therefore grow beyond the number of scripted results.
    size_t probeCount = 0;
    int monitorStarts = 0;
    std::vector<StartRequest> sent;
};

// Takes the place of the link between agent processes, so no second process is needed. The form
// owns the link, while the script stays with the test, which can read what was sent and how often
// the monitor was tried.
class ScriptedLink : public AgentInstanceLink {
public:
    explicit ScriptedLink(ScriptedInstance& s) : s_(s) {}
    int ProbeRunningAgent(quintptr) override {
        // Stays on the last entry once the script is used up: with {-4, 0} the answers are -4, 0,
        // 0 and so on. The list needs at least one entry, because the size minus one would wrap
        // around for an empty list.
        const size_t i = std::min(s_.probeCount++, s_.probes.size() - 1);
        return s_.probes[i];
    }
    bool SendToMonitor(const MonitorMessageBytes& request) override {
        // Decoded on arrival, so a test can compare the fields of the request instead of its
        // bytes.
        s_.sent.push_back(DecodeStartRequest(request));
        return true;
    }
    HandOverResult AwaitResult(std::chrono::milliseconds, const std::function<bool()>&) override {
        // Answers at once with result 0 and uses neither the time limit nor the callback, so the
        // hand-over never waits in these tests.
        return {HandOverResult::Result, 0};
    }
    void ReleaseClient() override {}
    bool StartMonitor(std::function<void(Requester, const MonitorMessageBytes&)>) override {
        ++s_.monitorStarts;
        return false; // another agent registered its monitor first
    }
    void SendResult(Requester, int) override {}

private:
    ScriptedInstance& s_;
};

// An agent that cannot own the monitor never goes on as a first agent: it hands its request
// to the agent that got the monitor, or ends.
TEST_F(AgentFormsTest, AgentWithoutTheMonitorHandsOverOrEnds) {
    struct Case {
        std::vector<int> probes;
        int result;
        size_t sent;
    };
    // In the first case a later probe answers 0, so the request is handed over once and the start
    // ends with 0. In the second every probe answers -4, so nothing is sent, a box tells the user
    // and the result is -1.
    for (const Case& c : {Case{{-4, 0}, 0, 1}, Case{{-4}, -1, 0}}) {
        ScriptedInstance script;
        script.probes = c.probes;
        boxes.boxes.clear();
        AgentEnvironment env;
        env.messages = &boxes;
        env.opener = &opener;
        // These arguments have to arrive at the other agent as start mode 4 with the application's
        // ID as the parameter.
        env.arguments = {"/N", "APP_CALC"};
        env.createLanguageStyle = English;
        env.clientProgram = home.fakeClient().string();
        // The script is captured by reference and declared before the form in the same round, so
        // it outlives the link that uses it.
        env.makeInstanceLink = [&script] { return std::make_unique<ScriptedLink>(script); };
        TfrmClientMain form(std::move(env));
        EXPECT_EQ(form.StartAgent(), c.result);
        EXPECT_GE(script.monitorStarts, 1);
        ASSERT_EQ(script.sent.size(), c.sent);
        if (c.sent) {
            EXPECT_TRUE(form.endsQuietly());
            EXPECT_EQ(script.sent[0].startMode, 4);
            EXPECT_EQ(script.sent[0].parameter, "APP_CALC");
            EXPECT_TRUE(boxes.boxes.empty());
        } else {
            EXPECT_EQ(boxTexts(), std::vector<QString>{Text("QelAgentConnF")});
        }
        EXPECT_FALSE(form.RxTrayIcon1->isVisible());
        // The agent that handed over must not launch the application as well, or it would start
        // twice.
        EXPECT_TRUE(home.clientStarts().empty());
    }
}

// A request of another process that arrives while the login dialog runs its loop is not
// handled in the middle of the login: it waits until the start is over.
TEST_F(AgentFormsTest, RequestDuringTheLoginWaitsUntilTheStartIsOver) {
    Farmd farmd;
    farmd.start();
    auto form = makeForm();
    std::vector<int> handled;
    QObject::connect(form.get(), &TfrmClientMain::monitorRequestHandled,
                     [&](int result) { handled.push_back(result); });
    StartRequest request;
    request.kind = kPrepareAndStart;
    request.startMode = 4;
    request.parameter = "APP_NOTEPAD";
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(farmd.port());
    answerDialog(form->loginDialog(), [&](TfrmUnitAuth& d, int) {
        form->OnMonitorRequest(EncodeStartRequest(request)); // as the monitor's thread does
        // Gives a queued request every chance to be handled inside the dialog's loop, so the empty
        // list shows that it was really held back and not merely undelivered.
        QCoreApplication::processEvents();
        EXPECT_TRUE(handled.empty());
        typeLogin(d, url, "demo", "demo");
        d.btnlogin->click();
    });
    ASSERT_EQ(form->StartAgent(), 0);
    // Still nothing, although StartAgent() has returned: the waiting request is handled from the
    // event loop, which runs again in the wait below.
    EXPECT_TRUE(handled.empty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !handled.empty(); }, 20000)); // the main loop
    // One result of 0 means that the request was handled once and succeeded, neither lost nor
    // repeated.
    EXPECT_EQ(handled, std::vector<int>{0});
    ASSERT_TRUE(home.waitForClientStarts(1));
    EXPECT_EQ(home.clientStarts(),
              std::vector<std::string>{(home.dataFolder() / "APP_NOTEPAD.jem").string()});
}

// A failed automatic logon says what failed, and the dialog puts the cursor there: a refused
// password is typed again into the emptied password field, an address that led nowhere is
// corrected in the address field. No field's text is selected, so nothing typed replaces it.
TEST_F(AgentFormsTest, AFailedAutomaticLogonSaysWhatFailedAndLeadsTheCursorThere) {
    Farmd farmd;
    farmd.start();
    struct Case {
        bool reachable;
        const char* captionKey;
        const char* textKey;
        bool atPassword;
    };
    for (const Case& c : {Case{true, "ErrorCap", "LogonRefused", true},
                          Case{false, "sInfoCaption", "ConnectFailed", false}}) {
        SCOPED_TRACE(c.textKey);
        boxes.boxes.clear();
        const int port = c.reachable ? farmd.port() : FreeLoopbackPort();
        // The settings hold the digest of a password the server refuses. In the unreachable case
        // no server ever judges it, so the message has to be about the connection.
        home.presetSettings(port, true, MD5Text("wrong"));
        auto form = makeForm();
        QWidget* focused = nullptr;
        QString url, password;
        // Starts with the value the test rejects. If the dialog never appeared, the check at the
        // end would fail instead of passing unnoticed.
        bool selected = true;
        answerDialog(form->loginDialog(), [&](TfrmUnitAuth& d, int) {
            focused = d.focusWidget();
            url = d.edtFarmURL->text();
            password = d.edtFarmPwd->text();
            selected = d.edtFarmURL->hasSelectedText() || d.edtFarmPwd->hasSelectedText();
            d.btnCancel->click();
        });
        EXPECT_EQ(form->StartAgent(), -2);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].caption, Text(c.captionKey));
        EXPECT_EQ(boxes.boxes[0].text, Text(c.textKey));
        EXPECT_EQ(boxes.boxes[0].icon, MessageIcon::Error);
        TfrmUnitAuth& d = *form->loginDialog();
        EXPECT_EQ(focused, c.atPassword ? d.edtFarmPwd : d.edtFarmURL);
        EXPECT_EQ(url, QStringLiteral("http://127.0.0.1:%1").arg(port));
        // A refusal empties the password field, while a failed connection says nothing about the
        // password and leaves it filled.
        EXPECT_EQ(password.isEmpty(), c.atPassword);
        EXPECT_FALSE(selected);
    }
}

// A refused password is never saved; the one typed again is, once the server took it.
TEST_F(AgentFormsTest, APasswordTypedAgainAfterARefusalIsSavedOnceItWorked) {
    Farmd farmd;
    farmd.start();
    home.presetSettings(farmd.port(), true, MD5Text("wrong"));
    auto form = makeForm();
    answerDialog(form->loginDialog(), [&](TfrmUnitAuth& d, int showing) {
        if (showing == 1) {
            QTest::keyClicks(d.edtFarmPwd, "bad");
            d.btnlogin->click();
        } else {
            // Read from the file while the dialog is open, so this is the state between the failed
            // attempt and the next one.
            TFarmSettings saved{};
            ReadFarmSettings(saved);
            EXPECT_EQ(saved.PassWord.str(), MD5Text("wrong")); // the refused one was not saved
            EXPECT_EQ(d.focusWidget(), d.edtFarmPwd);
            EXPECT_TRUE(d.edtFarmPwd->text().isEmpty());
            QTest::keyClicks(d.edtFarmPwd, "demo");
            d.btnlogin->click();
        }
    });
    ASSERT_EQ(form->StartAgent(), 0);
    // The automatic logon has its own text and is not counted: the first password typed in the
    // dialog is attempt 1, although it is the second refusal.
    EXPECT_EQ(boxTexts(),
              (std::vector<QString>{Text("LogonRefused"), Text("ConnectDFailed").replace("%d", "1")}));
    TFarmSettings saved{};
    ReadFarmSettings(saved);
    EXPECT_EQ(saved.PassWord.str(), kDemoPasswordMD5);
    EXPECT_TRUE(saved.AutoLogin);
}

// "Connect to Server" on the settings page saves what it tried only when it worked.
TEST_F(AgentFormsTest, SettingsPageSavesAPasswordOnlyOnceTheServerTookIt) {
    Farmd farmd;
    farmd.start();
    home.presetSettings(farmd.port(), true);
    auto form = makeForm();
    // The field shows the stored password; typing replaces it.
    QTest::keyClicks(form->edtFarmPwd, "wrong");
    form->Button2->click();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, Text("ErrorCap"));
    EXPECT_EQ(boxes.boxes[0].text, Text("LogonRefused"));
    EXPECT_EQ(boxes.boxes[0].icon, MessageIcon::Error);
    TFarmSettings saved{};
    ReadFarmSettings(saved);
    EXPECT_EQ(saved.PassWord.str(), kDemoPasswordMD5);
    // Both the file and the agent's memory keep the old password. If memory held the refused one,
    // a later save for another reason could write it.
    EXPECT_EQ(form->farmSettings().PassWord.str(), kDemoPasswordMD5);
    EXPECT_TRUE(form->edtFarmPwd->text().isEmpty());
    EXPECT_EQ(form->focusWidget(), form->edtFarmPwd);

    QTest::keyClicks(form->edtFarmPwd, "demo");
    form->Button2->click();
    // Still the one box from the refused attempt, so the successful connection reported no error;
    // the window moves on to the catalogue instead.
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet4);
    ReadFarmSettings(saved);
    EXPECT_EQ(saved.PassWord.str(), kDemoPasswordMD5);
    EXPECT_EQ(form->AppList().size(), 9u);
}

// A password field that shows the stored password (its MD5 text) is replaced by what is
// typed, wherever the cursor stood; the edit never lands inside the stored digest.
TEST_F(AgentFormsTest, TypingIntoAShownPasswordReplacesIt) {
    auto form = makeForm();
    TFarmSettings& farm = form->farmSettings();
    struct Case {
        const char* name;
        std::function<void(QLineEdit*)> type;
    };
    const Case cases[] = {
        {"at the end", [](QLineEdit* f) { QTest::keyClicks(f, "demo"); }},
        {"at the start",
         [](QLineEdit* f) {
             QTest::keyClick(f, Qt::Key_Home);
             QTest::keyClicks(f, "demo");
         }},
        {"after a backspace",
         [](QLineEdit* f) {
             QTest::keyClick(f, Qt::Key_Backspace);
             QTest::keyClicks(f, "demo");
         }},
        {"over part of it",
         [](QLineEdit* f) {
             // Selects 6 of the 32 digits. An ordinary line edit would replace just those and keep
             // 26 digits around the new word, but the whole digest has to go.
             f->setSelection(4, 6);
             QTest::keyClicks(f, "demo");
         }},
    };
    for (const Case& c : cases) {
        for (const bool onPage : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (onPage ? " on the settings page" : " in the dialog"));
            // Each round changes both the setting and the field, so the digest is put back and
            // displayed anew, which also leaves the field unmodified.
            farm.PassWord = kDemoPasswordMD5;
            farm.AutoLogin = true;
            form->ShowFarmSettings();
            QLineEdit* field = onPage ? form->edtFarmPwd : form->loginDialog()->edtFarmPwd;
            ASSERT_EQ(field->text(), kDemoPasswordMD5);
            c.type(field);
            EXPECT_EQ(field->text(), "demo");
            if (onPage)
                form->ReadSettingsPage(field->isModified());
            else
                form->ReadLoginDialog(field->isModified());
            // The digest of the typed word equals the one stored before. If the field had not
            // counted as modified, the plain word would stand here instead.
            EXPECT_EQ(farm.PassWord.str(), kDemoPasswordMD5);
            // More typing goes on as usual.
            QTest::keyClicks(field, "2");
            EXPECT_EQ(field->text(), "demo2");
        }
    }
}

// Addresses the agent cannot use are named as such before anything is sent or saved, on both
// screens.
TEST_F(AgentFormsTest, AddressesTheAgentCannotUseAreRefusedBeforeAnyRequest) {
    Farmd farmd;
    farmd.start();
    struct Case {
        QString url;
        const char* key;
    };
    const QString port = QString::number(farmd.port());
    // The first address has both an unsupported scheme and a port above 65535, and the scheme is
    // the one reported. The fourth shows that an address without a scheme still gets as far as the
    // port check. The last has the running server's own host and port, so the added path alone is
    // what is refused.
    const Case cases[] = {{"ftp://127.0.0.1:99999", "BadURLScheme"},
                          {"file:///etc/passwd", "BadURLScheme"},
                          {"http://127.0.0.1:99999", "BadURLPort"},
                          {"127.0.0.1:port", "BadURLPort"},
                          {"http://127.0.0.1:" + port + "/farm", "BadURLHost"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        boxes.boxes.clear();
        auto form = makeForm();
        TfrmUnitAuth& d = *form->loginDialog();
        d.edtFarmURL->setText(c.url);
        d.edtFarmUser->setText("demo");
        d.edtFarmPwd->setText("demo");
        // Puts the focus elsewhere first, so finding it in the address field afterwards proves
        // that the validation moved it there.
        d.edtFarmUser->setFocus();
        EXPECT_EQ(d.ValidateLogin(), -1);
        EXPECT_EQ(d.focusWidget(), d.edtFarmURL);

        form->edtFarmURL->setText(c.url);
        form->edtFarmUser->setText("demo");
        QTest::keyClicks(form->edtFarmPwd, "demo");
        form->Button2->click();
        form->btnOK->click();
        // One box each from ValidateLogin(), the connect button and the OK button, so all three
        // ways of confirming apply the same check.
        ASSERT_EQ(boxes.boxes.size(), 3u);
        for (const auto& b : boxes.boxes) {
            EXPECT_EQ(b.caption, Text("QelAgnetInfo"));
            EXPECT_EQ(b.text, Text(c.key));
        }
        EXPECT_FALSE(std::filesystem::exists(home.settingsFile()));
        // The server is running and counts its requests, so zero shows that the address was
        // refused before anything was sent.
        EXPECT_EQ(farmd.requestsSoFar(), 0);
    }
}

// The tray icon, and what the desktop lists the program by, carry the name the windows show.
TEST_F(AgentFormsTest, TheTrayAndTheDesktopNameTheAgentAsItsWindowsDo) {
    // Constructing the form is enough to set both names; the login loop is not run.
    auto form = makeForm();
    EXPECT_EQ(form->RxTrayIcon1->toolTip(), Text("JEMCLIENTAGENTCAPTION"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), Text("JEMCLIENTAGENTCAPTION"));
}

// Another plain start asks the running agent for its window: a minimised or hidden window comes
// back; while a dialog of the start runs, the window waits for the start to be over.
TEST_F(AgentFormsTest, AnotherStartBringsTheWindowBack) {
    StartRequest show;
    show.kind = kShowMainWindow;
    for (const bool minimised : {true, false}) {
        auto form = makeForm();
        form->show();
        if (minimised)
            form->setWindowState(Qt::WindowMinimized);
        else
            form->hide();
        form->OnMonitorRequest(EncodeStartRequest(show)); // as the monitor's thread does
        // The request may be handled from the event loop, so the test keeps processing events for
        // up to five seconds. Both conditions are needed, because a minimised window still counts
        // as visible in Qt.
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->isVisible() && !form->isMinimized(); }, 5000))
            << (minimised ? "minimised" : "hidden");
    }
    auto form = makeForm();
    // Starts as true, so the test also fails if the dialog never appears and the answer never
    // runs.
    bool shownDuringTheDialog = true;
    answerDialog(form->loginDialog(), [&](TfrmUnitAuth& d, int) {
        form->OnMonitorRequest(EncodeStartRequest(show));
        QCoreApplication::processEvents();
        shownDuringTheDialog = form->isVisible();
        d.btnCancel->click();
    });
    EXPECT_EQ(form->StartAgent(), -2);
    EXPECT_FALSE(shownDuringTheDialog);
}

// An application the catalogue offers as a download ("Client setup") shows as an application,
// and when no web browser can open the download the user is told where it is.
TEST_F(AgentFormsTest, ADownloadNobodyCanOpenIsShownWithItsAddress) {
    Farmd farmd;
    farmd.start();
    home.presetSettings(farmd.port(), true);
    // The recorder still notes the address but reports that it could not be opened, as on a
    // desktop without a browser.
    opener.succeed = false;
    auto form = makeForm();
    ASSERT_EQ(form->StartAgent(), 0);
    QListWidget* list = form->catalogueView->lvApplications;
    const auto open = [&](const char* caption) {
        const auto found = list->findItems(QString::fromUtf8(caption), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << caption;
        list->setCurrentItem(found[0]);
        form->catalogueView->lvApplicationsDblClick();
    };
    // The download lies inside this folder, so the folder has to be opened first; the same double
    // click slot opens folders and applications.
    open("Tools");
    open("Client setup");
    const QString address =
        QStringLiteral("http://127.0.0.1:%1/download/jem-client-setup.tar.gz").arg(farmd.port());
    EXPECT_EQ(opener.opened, std::vector<std::string>{address.toStdString()});
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, Text("ErrorCap"));
    // The address stands on a line of its own below the message, so the user can copy it and open
    // it elsewhere.
    EXPECT_EQ(boxes.boxes[0].text, Text("DownloadNotOpened") + "\n" + address);
    EXPECT_TRUE(home.clientStarts().empty());
}

} // namespace
} // namespace jem::test
