// The settings page of the main window and the exchange of both settings screens with the
// farm settings.
#include "ClientMain.h"

#include "AppCatalogueView.h"

#include "Encoding.h"
#include "FarmURL.h"
#include "LanguageStyle.h"
#include "MessageBoxes.h"
#include "StoredSecretField.h"
#include "unitAuth.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

// Two screens, the settings page and the login dialog, show and edit one shared farm_ record.
// ShowFarmSettings fills both from it, and ReadSettingsPage or ReadLoginDialog copies one of them
// back. The connect button copies the page into farm_, tries the connection and keeps the old
// record for a failure, while OK stores the page without connecting. The password fields can hold
// the stored form of the password, so whether the user edited them decides how their text is read.
Q_DECLARE_LOGGING_CATEGORY(lcAgent)

namespace jem {
namespace {

// Looks up a message key in the loaded language and converts the UTF-8 result to a QString.
QString T(const TLanguageStyle& language, const char* key) {
    return QString::fromStdString(language.GetText(key));
}

QLabel* heading(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    // The label's font is changed on a copy, so it has to be set back for the bold to show.
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QFrame* rule(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Returns the field's text as UTF-8 and untrimmed, so blanks the user typed are kept.
std::string text(const QLineEdit* edit) {
    return edit->text().toStdString();
}

// The proxy values and the farm URL, the same on both screens.
void ReadCommonFields(TFarmSettings& farm, const ProxyFields& proxy, const QLineEdit* url) {
    farm.ProxyType = proxy.cmbProxyType->currentIndex();
    farm.ProxyServer = text(proxy.edtProxyAddress);
    bool isNumber = false;
    // Blanks around the number are accepted, so " 3128 " gives 3128, while an empty field or "80a"
    // fails the conversion and is stored as port 0.
    const int port = proxy.edtProxyPort->text().trimmed().toInt(&isNumber);
    farm.ProxyPort = isNumber ? port : 0;
    farm.ProxyUser = text(proxy.edtProxyUser);
    farm.ProxyPwd = text(proxy.edtProxypwd);
    // An empty URL stores an empty protocol and host; the port stays as it was.
    std::string protocol;
    std::string host;
    // Starts from the current port, because ParseFarmURL may leave this argument untouched and the
    // value is written back below in either case.
    int farmPort = farm.FarmPort;
    ParseFarmURL(text(url), protocol, host, farmPort);
    farm.Farmprotocol = protocol;
    farm.FarmHost = host;
    farm.FarmPort = farmPort;
}

void ShowProxy(const ProxyFields& proxy, const TFarmSettings& farm) {
    proxy.edtProxyAddress->setText(QString::fromStdString(farm.ProxyServer.str()));
    proxy.edtProxyUser->setText(QString::fromStdString(farm.ProxyUser.str()));
    proxy.edtProxypwd->setText(QString::fromStdString(farm.ProxyPwd.str()));
    proxy.cmbProxyType->setCurrentIndex(farm.ProxyType);
    proxy.edtProxyPort->setText(QString::number(farm.ProxyPort));
}

} // namespace

// Builds the page without a parent, so the caller has to place it in one that takes ownership; the
// page itself owns the controls. The control members have no initial value in the class, so this
// must run before any method that shows or reads the settings.
QWidget* TfrmClientMain::BuildSettingsPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet1"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(4);

    auto* head = new QHBoxLayout;
    Label4 = heading(QStringLiteral("认证服务器"), "Label4", page);
    head->addWidget(Label4);
    // Stretch 1 lets the line take all the width the heading leaves.
    head->addWidget(rule(page), 1);
    layout->addLayout(head);

    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(4);
    Label3 = new QLabel(QStringLiteral("认证地址："), page);
    Label3->setObjectName(QStringLiteral("Label3"));
    edtFarmURL = new QLineEdit(page);
    edtFarmURL->setObjectName(QStringLiteral("edtFarmURL"));
    Label1 = new QLabel(QStringLiteral("用户名："), page);
    Label1->setObjectName(QStringLiteral("Label1"));
    edtFarmUser = new QLineEdit(page);
    edtFarmUser->setObjectName(QStringLiteral("edtFarmUser"));
    Label2 = new QLabel(QStringLiteral("密码："), page);
    Label2->setObjectName(QStringLiteral("Label2"));
    edtFarmPwd = new QLineEdit(page);
    edtFarmPwd->setObjectName(QStringLiteral("edtFarmPwd"));
    edtFarmPwd->setEchoMode(QLineEdit::Password);
    ReplaceStoredSecretOnEdit(edtFarmPwd);
    cbxAutoLogin = new QCheckBox(QStringLiteral("记住密码，允许自动登录"), page);
    cbxAutoLogin->setObjectName(QStringLiteral("cbxAutoLogin"));
    Button2 = new QPushButton(QStringLiteral("连接认证服务器"), page);
    Button2->setObjectName(QStringLiteral("Button2"));
    Label3->setBuddy(edtFarmURL);
    Label1->setBuddy(edtFarmUser);
    Label2->setBuddy(edtFarmPwd);
    grid->addWidget(Label3, 0, 0);
    // The edit fields span columns 1 and 2, which leaves those two columns free for the check box
    // and the button side by side in row 3.
    grid->addWidget(edtFarmURL, 0, 1, 1, 2);
    grid->addWidget(Label1, 1, 0);
    grid->addWidget(edtFarmUser, 1, 1, 1, 2);
    grid->addWidget(Label2, 2, 0);
    grid->addWidget(edtFarmPwd, 2, 1, 1, 2);
    grid->addWidget(cbxAutoLogin, 3, 1);
    grid->addWidget(Button2, 3, 2);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    auto* netHead = new QHBoxLayout;
    Label5 = heading(QStringLiteral("网络设置"), "Label5", page);
    netHead->addWidget(Label5);
    netHead->addWidget(rule(page), 1);
    layout->addLayout(netHead);
    auto* proxyBox = new QWidget(page);
    proxy = BuildProxyFields(proxyBox);
    layout->addWidget(proxyBox);
    // Takes up the spare height, which keeps the button row at the bottom of the page.
    layout->addStretch(1);

    layout->addWidget(rule(page));
    auto* bottom = new QHBoxLayout;
    chkAutoRun = new QCheckBox(page);
    chkAutoRun->setObjectName(QStringLiteral("chkAutoRun"));
    btnOK = new QPushButton(QStringLiteral("确定"), page);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("取消"), page);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    bottom->addWidget(chkAutoRun, 1);
    bottom->addWidget(btnOK);
    bottom->addWidget(btnCancel);
    layout->addLayout(bottom);
    return page;
}

// Fills both screens from farm_, overwriting anything typed there but not yet read. The login
// dialog must already exist, since its pointer is used unchecked.
void TfrmClientMain::ShowFarmSettings() {
    const QString url =
        QString::fromStdString(FormatFarmURL(farm_.Farmprotocol.str(), farm_.FarmHost.str(), farm_.FarmPort));
    // The stored password is shown only with automatic login on. Otherwise the fields stay empty,
    // which ReadSettingsPage takes as "keep the stored one".
    const QString password = farm_.AutoLogin ? QString::fromStdString(farm_.PassWord.str()) : QString();
    const QString user = QString::fromStdString(farm_.UserName.str());

    TfrmUnitAuth& d = *frmUnitAuth;
    d.edtFarmURL->clear();
    if (!url.isEmpty())
        d.edtFarmURL->setText(url);
    d.edtFarmUser->setText(user);
    d.edtFarmPwd->setText(password); // setText clears the edited flag
    ShowProxy(d.proxy, farm_);
    d.cbxAutoLogin->setChecked(farm_.AutoLogin);

    edtFarmURL->setText(url);
    cbxAutoLogin->setChecked(farm_.AutoLogin);
    edtFarmUser->setText(user);
    edtFarmPwd->setText(password);
    ShowProxy(proxy, farm_);
    // Called directly because a combo box signals no change when it is set to the index it already
    // has.
    ApplyProxyFieldState(proxy, proxy.cmbProxyType->currentIndex());
}

// Copies the page into farm_ in memory only; saving is up to the caller. An edited password is
// plain text and goes through MD5Text. An unedited, filled field holds the value ShowFarmSettings
// put there, already in stored form, so it is copied as it is; converting it again would give a
// different password. For example, with automatic login off and only the proxy port changed, the
// field is empty and unedited, and PassWord is left alone.
void TfrmClientMain::ReadSettingsPage(bool passwordEdited) {
    ReadCommonFields(farm_, proxy, edtFarmURL);
    farm_.UserName = text(edtFarmUser);
    farm_.AutoLogin = cbxAutoLogin->isChecked();
    if (passwordEdited)
        farm_.PassWord = MD5Text(text(edtFarmPwd));
    else if (!edtFarmPwd->text().isEmpty())
        farm_.PassWord = text(edtFarmPwd);
    // Not edited and empty: the stored password stays.
}

// Differs from ReadSettingsPage in one case: an unedited, empty password field here overwrites the
// stored password with an empty one.
void TfrmClientMain::ReadLoginDialog(bool passwordEdited) {
    TfrmUnitAuth& d = *frmUnitAuth;
    ReadCommonFields(farm_, d.proxy, d.edtFarmURL);
    farm_.UserName = text(d.edtFarmUser);
    farm_.AutoLogin = d.cbxAutoLogin->isChecked();
    if (passwordEdited)
        farm_.PassWord = MD5Text(text(d.edtFarmPwd));
    else
        farm_.PassWord = text(d.edtFarmPwd);
}

// Takes 0 as success and switches to the applications page. Any other value shows the failure box,
// and serverRefused_, set by the last connection, then picks the field to correct.
void TfrmClientMain::ShowConnectResult(int result) {
    if (result == 0) {
        PageControl1->setCurrentWidget(TabSheet4);
        catalogueView->setFocus(Qt::OtherFocusReason);
        return;
    }
    ShowConnectFailure();
    // The cursor goes where the failure is: a refused password is typed again.
    QLineEdit* field = edtFarmURL;
    if (serverRefused_) {
        edtFarmPwd->setText(QString()); // unedited: OK keeps the stored password
        field = edtFarmPwd;
    }
    field->setFocus(Qt::OtherFocusReason);
    // Leaves the cursor at the end with nothing selected, so the next key adds to the address
    // instead of replacing it.
    field->deselect();
    field->end(false);
}

bool TfrmClientMain::CheckSettingsPageURL(bool required) {
    const std::string url = text(edtFarmURL);
    // A null key means the address is usable; otherwise the key names the text to show. An empty
    // address is a problem only when required: Connect passes true and gets "NoURL", OK passes
    // false and goes on.
    const char* problem = url.empty() ? (required ? "NoURL" : nullptr) : FarmURLProblemKey(url);
    if (problem == nullptr)
        return true;
    messages_.show(this, T(*language_, "QelAgnetInfo"), T(*language_, problem), MessageIcon::Information);
    edtFarmURL->setFocus(Qt::OtherFocusReason);
    return false;
}

void TfrmClientMain::Button2Click() {
    // The page's values are tried first and saved only once they worked.
    if (!CheckSettingsPageURL(true))
        return;
    // The copy must be taken before ReadSettingsPage overwrites farm_, as TryNewSettings needs the
    // old values to go back to after a failure.
    const TFarmSettings before = farm_;
    // isModified is true only after the user edited the field, because setText resets it; a
    // password filled in by the program therefore counts as unedited.
    ReadSettingsPage(edtFarmPwd->isModified());
    ShowConnectResult(TryNewSettings(before));
}

// Stores the page without trying a connection, so a wrong user name or password shows up only at a
// later login.
void TfrmClientMain::btnOKClick() {
    // An empty address is stored as such; one the agent could not use is not stored.
    if (!CheckSettingsPageURL(false))
        return;
    ReadSettingsPage(edtFarmPwd->isModified());
    SaveFarmSettings();
    HideMainWindow();
}

// Writes the whole of farm_, so the screen's values must have been read into it first.
bool TfrmClientMain::SaveFarmSettings() {
    if (WriteFarmSettings(farm_) == 0)
        return true;
    // The settings stay in use for this run; the file keeps what it held.
    qCWarning(lcAgent) << "the settings could not be saved to" << SettingsFilePath().c_str();
    return false;
}

} // namespace jem
