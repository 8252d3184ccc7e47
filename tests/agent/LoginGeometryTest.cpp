// The login dialog's geometry with the network panel open, in English and Chinese, at the
// screen scale the run sets (QT_SCALE_FACTOR; ctest runs it at 1, 1.5 and 2): every label
// keeps room to its field, and nothing is squeezed or cut off by the panel that holds it.
#include "LanguageStyle.h"
#include "RecordingMessageBoxes.h"
#include "TestPaths.h"
#include "unitAuth.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>

namespace jem {
namespace {

// The least room between a label and its field, in logical pixels.
constexpr int kLabelGap = 4;

std::unique_ptr<TLanguageStyle> language(int languageId) {
    const auto data = test::sourceDir() / "data";
    return TLanguageStyle::Create(data / "Resource.ini", languageId, data.string() + "/");
}

QRect inDialog(const QWidget* widget, const QWidget* dialog) {
    return QRect(widget->mapTo(dialog, QPoint(0, 0)), widget->size());
}

QString nameOf(const QWidget* widget) {
    return widget->objectName();
}

class LoginGeometry : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        const char* scale = std::getenv("QT_SCALE_FACTOR");
        ASSERT_DOUBLE_EQ(qApp->devicePixelRatio(), scale != nullptr ? std::atof(scale) : 1.0);
        dialog = std::make_unique<TfrmUnitAuth>(*style, boxes);
        dialog->show();
        dialog->btnNetSet->click();
        ASSERT_TRUE(dialog->networkPanelShown());
        QApplication::processEvents();
    }
    void TearDown() override {
        if (dialog)
            dialog->hide();
    }

    // The form's own controls (the named ones), shown.
    std::vector<QWidget*> controls() const {
        std::vector<QWidget*> found;
        for (QWidget* w : dialog->findChildren<QWidget*>())
            if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")) &&
                w->isVisibleTo(dialog.get()))
                found.push_back(w);
        return found;
    }

    std::unique_ptr<TLanguageStyle> style = language(GetParam());
    test::RecordingMessageBoxes boxes;
    std::unique_ptr<TfrmUnitAuth> dialog;
};

TEST_P(LoginGeometry, LabelsKeepRoomToTheirFields) {
    int pairs = 0;
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        QWidget* field = label->buddy();
        if (field == nullptr || !label->isVisibleTo(dialog.get()))
            continue;
        ++pairs;
        const QRect l = inDialog(label, dialog.get());
        const QRect f = inDialog(field, dialog.get());
        EXPECT_GE(label->width(), label->sizeHint().width()) << nameOf(label).toStdString() << ": text cut";
        // Beside its field on the same row: the label ends before the field starts.
        EXPECT_GE(f.left() - (l.right() + 1), kLabelGap)
            << nameOf(label).toStdString() << " " << l.left() << "-" << l.right() << " touches "
            << nameOf(field).toStdString() << " from " << f.left();
        EXPECT_TRUE(l.top() < f.bottom() && f.top() < l.bottom()) << nameOf(label).toStdString() << ": not beside";
    }
    // URL, user, password, proxy type, address, port, user, password and domain.
    EXPECT_EQ(pairs, 9);
}

TEST_P(LoginGeometry, NoControlIsSqueezedOrCutOff) {
    const std::vector<QWidget*> all = controls();
    ASSERT_GT(all.size(), 20u);
    for (QWidget* w : all) {
        const std::string name = nameOf(w).toStdString();
        // Inside the widget that holds it, and inside the dialog.
        const QRect inParent = w->geometry();
        EXPECT_TRUE(w->parentWidget()->rect().contains(inParent))
            << name << " leaves " << nameOf(w->parentWidget()).toStdString();
        EXPECT_TRUE(dialog->rect().contains(inDialog(w, dialog.get()))) << name << " leaves the dialog";
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QPushButton*>(w)) {
            EXPECT_GE(w->height(), w->minimumSizeHint().height()) << name << " squeezed";
            EXPECT_GE(w->width(), w->minimumSizeHint().width()) << name << " squeezed";
        }
    }
    // The fields of the network panel do not overlap one another.
    const QList<QWidget*> panel = dialog->proxy.Panel4->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (qsizetype i = 0; i < panel.size(); ++i)
        for (qsizetype j = i + 1; j < panel.size(); ++j)
            EXPECT_FALSE(panel[i]->geometry().intersects(panel[j]->geometry()))
                << nameOf(panel[i]).toStdString() << " overlaps " << nameOf(panel[j]).toStdString();
}

TEST_P(LoginGeometry, PanelHeightFollowsItsContent) {
    EXPECT_EQ(dialog->Panel1->height(), dialog->Panel1->sizeHint().height());
    EXPECT_EQ(dialog->height(), dialog->openHeight());
    EXPECT_GE(dialog->width(), TfrmUnitAuth::kClientWidth);
    // Closing the panel gives back the form's height, the login page unchanged.
    const int pageHeight = dialog->PageControl1->height();
    dialog->btnNetSet->click();
    QApplication::processEvents();
    EXPECT_EQ(dialog->height(), dialog->closedHeight());
    EXPECT_EQ(dialog->PageControl1->height(), pageHeight);
}

INSTANTIATE_TEST_SUITE_P(EnglishAndChinese, LoginGeometry, ::testing::Values(1033, 2052));

} // namespace
} // namespace jem

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
