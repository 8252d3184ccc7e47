#include "LanguageFont.h"
#include "LanguageStyle.h"
#include "TempDir.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cstdlib>
#include <gtest/gtest.h>

using jem::FontControlClass;
using jem::test::TempDir;

namespace {

int argc = 1;
char arg0[] = "test_language_font";
char* argv[] = {arg0, nullptr};
QApplication& app() {
    static QApplication instance(argc, argv);
    return instance;
}

std::unique_ptr<jem::TLanguageStyle> styleWithFont(const TempDir& dir, const std::string& face,
                                                   const std::string& size) {
    dir.write("Resource.ini", "[DefaultLanguage]\nLG=L\n[L]\nIniPath=l.ini\n");
    dir.write("l.ini", "[font]\nName=" + face + "\nsize=" + size + "\n");
    return jem::TLanguageStyle::Create(dir / "Resource.ini", 1033, dir.path().string() + "/");
}

bool fontSet(const QWidget* w) {
    return w->testAttribute(Qt::WA_SetFont);
}

} // namespace

TEST(LanguageFont, SizeIsNineWhenNoInteger) {
    EXPECT_EQ(jem::LanguageFontSize("12"), 12);
    EXPECT_EQ(jem::LanguageFontSize(" 10 "), 10);
    EXPECT_EQ(jem::LanguageFontSize("abc"), 9);
    EXPECT_EQ(jem::LanguageFontSize(""), 9);
    EXPECT_EQ(jem::LanguageFontSize("0"), 9);
}

TEST(LanguageFont, FormAndListedClassesOnly) {
    app();
    TempDir dir;
    auto style = styleWithFont(dir, "DejaVu Sans", "11");
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* label = new QLabel("l");
    auto* edit = new QLineEdit;
    auto* button = new QPushButton("b");
    auto* check = new QCheckBox("c");
    auto* combo = new QComboBox;
    auto* panel = new QFrame;
    auto* text = new QTextEdit; // a QFrame too, but no panel
    auto* tabs = new QTabWidget;
    auto* page = new QWidget;
    tabs->addTab(page, "p");
    for (QWidget* w : std::initializer_list<QWidget*>{label, edit, button, check, combo, panel, text, tabs})
        layout->addWidget(w);

    int changed = jem::ApplyLanguageFont(
        &form, *style, {FontControlClass::Label, FontControlClass::Edit, FontControlClass::Button});
    EXPECT_EQ(changed, 3);
    EXPECT_EQ(form.font().family(), "DejaVu Sans");
    EXPECT_EQ(form.font().pointSize(), 11);
    EXPECT_TRUE(fontSet(label) && fontSet(edit) && fontSet(button));
    EXPECT_FALSE(fontSet(check) || fontSet(combo) || fontSet(panel) || fontSet(text) || fontSet(page));
    EXPECT_EQ(label->font().pointSize(), 11);

    QWidget form2;
    auto* layout2 = new QVBoxLayout(&form2);
    auto* label2 = new QLabel("l");
    auto* panel2 = new QFrame;
    auto* text2 = new QTextEdit;
    auto* tabs2 = new QTabWidget;
    auto* page2 = new QWidget;
    tabs2->addTab(page2, "p");
    for (QWidget* w : std::initializer_list<QWidget*>{label2, panel2, text2, tabs2})
        layout2->addWidget(w);
    changed = jem::ApplyLanguageFont(&form2, *style, {FontControlClass::Panel, FontControlClass::TabSheet});
    EXPECT_EQ(changed, 2);
    EXPECT_TRUE(fontSet(panel2) && fontSet(page2));
    EXPECT_FALSE(fontSet(label2) || fontSet(text2) || fontSet(tabs2));
}

TEST(LanguageFont, NothingResolvedGivesSizeNineAndEmptyFace) {
    app();
    TempDir dir; // no Resource.ini at all
    auto style = jem::TLanguageStyle::Create(dir / "Resource.ini", 1033, dir.path().string() + "/");
    QFont font = jem::LanguageFont(*style);
    EXPECT_EQ(font.pointSize(), 9);
    EXPECT_EQ(font.family(), "");
}

TEST(LanguageFont, ShippedFontsAreInstalled) {
    app();
    std::string data = std::string(std::getenv("JEM_SOURCE_DIR")) + "/data/";
    QStringList families = QFontDatabase::families();
    for (int id : {2052, 1033}) {
        auto style = jem::TLanguageStyle::Create(data + "Resource.ini", id, data);
        QString face = QString::fromStdString(style->GetFont("Name"));
        EXPECT_TRUE(families.contains(face)) << face.toStdString();
    }
}
