// The progress window's Cancel, reached from the keyboard and from the window manager.
#include "LanguageStyle.h"
#include "TfrmStepInfo.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace jem::test {
namespace {

struct CancelWay {
    const char* name;
    std::function<void(TfrmStepInfo&)> act;
};

void PrintTo(const CancelWay& way, std::ostream* os) {
    *os << way.name;
}

class ProgressWindowCancel : public ::testing::TestWithParam<CancelWay> {};

TEST_P(ProgressWindowCancel, DoesWhatTheCancelButtonDoes) {
    const std::string bin = std::getenv("JEM_BIN_DIR");
    const auto language = TLanguageStyle::Create(bin + "/Resource.ini", 1033, bin + "/");
    int cancels = 0;
    TfrmStepInfo progress(*language, [&cancels] { ++cancels; });
    progress.showProgress();
    GetParam().act(progress);
    EXPECT_EQ(cancels, 1);

    // Hidden, it has nothing to cancel: the client hides it, only a user closes it.
    progress.closeProgress();
    progress.close();
    EXPECT_EQ(cancels, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ProgressWindowCancel,
    ::testing::Values(
        CancelWay{"Button", [](TfrmStepInfo& p) { p.findChild<QPushButton*>("Button1")->click(); }},
        CancelWay{"EscapeOnTheWindow", [](TfrmStepInfo& p) { QTest::keyClick(&p, Qt::Key_Escape); }},
        // The button has the focus: its Escape goes on to the window.
        CancelWay{
            "EscapeOnTheButton",
            [](TfrmStepInfo& p) { QTest::keyClick(p.findChild<QPushButton*>("Button1"), Qt::Key_Escape); }},
        CancelWay{"WindowManagersClose", [](TfrmStepInfo& p) { p.close(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProgressWindowKeys, OtherKeysCancelNothing) {
    const std::string bin = std::getenv("JEM_BIN_DIR");
    const auto language = TLanguageStyle::Create(bin + "/Resource.ini", 1033, bin + "/");
    int cancels = 0;
    TfrmStepInfo progress(*language, [&cancels] { ++cancels; });
    progress.showProgress();
    QTest::keyClick(&progress, Qt::Key_Escape, Qt::ShiftModifier);
    QTest::keyClick(&progress, Qt::Key_A);
    EXPECT_EQ(cancels, 0);
    EXPECT_TRUE(progress.isVisible());
}

} // namespace
} // namespace jem::test
