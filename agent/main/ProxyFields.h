#pragma once

class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace jem {

class TLanguageStyle;

// The proxy part of both settings screens: the type box and the panel `Panel4` with address,
// port, user, password, domain and the test button. Built into a grid of the owning screen.
struct ProxyFields {
    QLabel* Label7 = nullptr;
    QComboBox* cmbProxyType = nullptr;
    QFrame* Panel4 = nullptr;
    QLabel* Label8 = nullptr;
    QLineEdit* edtProxyAddress = nullptr;
    QLabel* Label9 = nullptr;
    QLineEdit* edtProxyPort = nullptr;
    QLabel* Label10 = nullptr;
    QLineEdit* edtProxyUser = nullptr;
    QLabel* Label11 = nullptr;
    QLineEdit* edtProxypwd = nullptr;
    QLabel* Label12 = nullptr;
    QLineEdit* Edit10 = nullptr; // domain: shown, neither filled nor stored
    QPushButton* btnConnectProxyTest = nullptr;
};

// Room between the proxy fields, in logical pixels: a label and its field, the two pairs of a
// row, the rows, and around the fields; the narrowest width of the text fields.
constexpr int kProxyLabelGap = 6;
constexpr int kProxyPairGap = 14;
constexpr int kProxyRowSpacing = 6;
constexpr int kProxyFieldsMargin = 8;
constexpr int kProxyFieldWidth = 80;
constexpr int kProxyPortWidth = 56;

// Creates the controls with the form's own texts and lays them out below `parent`.
ProxyFields BuildProxyFields(QWidget* parent);

// Types 0 and 1 disable the panel and the test button and grey the edit fields; 2 and 3
// enable them. Any other index (no selection) leaves them as they are.
void ApplyProxyFieldState(const ProxyFields& fields, int index);

// Item texts "PROXYSETTYPE0" to "PROXYSETTYPE3"; the first item is selected.
void SetProxyTypeItems(const ProxyFields& fields, const TLanguageStyle& language);

// Label texts shared by both screens.
void ApplyProxyLabelTexts(const ProxyFields& fields, const TLanguageStyle& language);

} // namespace jem
