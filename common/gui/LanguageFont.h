#pragma once

#include <QFont>
#include <initializer_list>
#include <string>

class QWidget;

namespace jem {

class TLanguageStyle;

// The control classes whose font a form sets from the language file, named after the form
// designer's classes they stand for.
enum class FontControlClass {
    Label,    // QLabel
    Edit,     // QLineEdit
    Button,   // QPushButton, QToolButton
    CheckBox, // QCheckBox
    ComboBox, // QComboBox
    Panel,    // a plain QFrame
    TabSheet, // a page of a QTabWidget
};

// Point size of the language font: the "size" text as an integer, 9 when it is none.
int LanguageFontSize(const std::string& sizeText);

// The language font: face GetFont("Name") (an empty face is applied as it is), size
// LanguageFontSize(GetFont("size")).
QFont LanguageFont(const TLanguageStyle& style, const QFont& base = QFont());

// Applies the language font to the form and then, in creation order, to every control below
// it whose class is listed (not to the inner parts of compound controls, such as a tab
// bar's scroll buttons). Returns the number of controls changed.
int ApplyLanguageFont(QWidget* form, const TLanguageStyle& style,
                      std::initializer_list<FontControlClass> classes);

} // namespace jem
