#pragma once

#include "ProxyFields.h"

#include <QDialog>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace jem {

class MessageBoxes;
class TLanguageStyle;

// The modal login dialog: farm URL, account and, in the network panel that opens below the
// buttons, the proxy. Created once with the main form and reused for every login.
class TfrmUnitAuth : public QDialog {
    Q_OBJECT
public:
    // The form's size: 363 wide; 392 high with its 155-pixel network panel shown, 237 without
    // it. The panel now takes the height its fields need, and the dialog grows with it (and
    // widens past 363 when the texts need it), so no label or field is squeezed.
    static constexpr int kClientWidth = 363;
    static constexpr int kClosedHeight = 392 - 155;

    TfrmUnitAuth(const TLanguageStyle& language, MessageBoxes& messages, QWidget* parent = nullptr);

    // Set by the login button after the fields were found complete, cleared by cancel and at
    // every showing (closing the window any other way does not confirm).
    bool confirmed() const { return confirmed_; }
    // 0 when URL, user name and password are filled in and the URL is one the agent can use;
    // otherwise reports the first missing or wrong field, puts the focus there and returns -1.
    [[nodiscard]] int ValidateLogin();
    // Where the last login failed: the next showing puts the cursor there instead of into
    // the first empty field. A refusal empties the password field at once.
    enum class Failure { None, Address, Password };
    void MarkFailure(Failure where);
    bool networkPanelShown() const;
    // Dialog heights with the network panel hidden and shown.
    int closedHeight() const;
    int openHeight() const;
    // Where the focus goes when the dialog opens: the field of the last failure, else the
    // first of address, user name and password still empty, else the address. The cursor
    // stands at the end of the text with nothing selected, so typing never replaces a field.
    QLineEdit* FirstFieldToFill() const;

    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QLabel* Label4;
    QLabel* Label3;
    QLineEdit* edtFarmURL;
    QLabel* Label1;
    QLineEdit* edtFarmUser;
    QLabel* Label2;
    QLineEdit* edtFarmPwd;
    QCheckBox* cbxAutoLogin;
    QPushButton* btnNetSet;
    QPushButton* btnlogin;
    QPushButton* btnCancel;
    QFrame* Panel1;
    QLabel* Label5;
    QGroupBox* GroupBox1;
    ProxyFields proxy;

public slots:
    void btnNetSetClick();
    void btnloginClick();
    void btnCancelClick();
    void cmbProxyTypeChange(int index);

    // Showing the dialog hands the focus field a focus event of the tab key, which selects its
    // text; the cursor is put back at the end afterwards.
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    // The form's width, or the width its controls need when that is more.
    int contentWidth() const;

    const TLanguageStyle& language_;
    MessageBoxes& messages_;
    bool confirmed_ = false;
    Failure failure_ = Failure::None;
};

} // namespace jem
