/*
 * Checks the connecting window, the About box and the buttons of a message box once for language
 * id 1033 and once for 2052. The fixture builds a QApplication, then loads the texts for the id
 * from the source tree's data directory. The tests compare what the widgets show with those texts
 * and, where the language itself matters, with fixed English or Chinese words.
 */
#include "LanguageStyle.h"
#include "RecordingOpener.h"
#include "TestPaths.h"
#include "TfrmAbout.h"
#include "QtTranslation.h"
#include "inMsgStep.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace jem {
namespace {

std::unique_ptr<TLanguageStyle> language(int languageId) {
    const auto data = test::sourceDir() / "data";
    return TLanguageStyle::Create(data / "Resource.ini", languageId, data.string() + "/");
}

QString text(const TLanguageStyle& style, const char* key) {
    return QString::fromStdString(style.GetText(key));
}

class AgentWindows : public ::testing::TestWithParam<int> {
protected:
    // QApplication keeps references to argc and argv, so they are declared before app: built
    // earlier and destroyed later.
    int argc = 1;
    char name[5] = "test";
    char* argv[2] = {name, nullptr};
    QApplication app{argc, argv};
    std::unique_ptr<TLanguageStyle> style = language(GetParam());
};

TEST_P(AgentWindows, ConnectingWindowShowsItsTextOnTop) {
    const QString connecting = text(*style, "JEMConnecting");
    ASSERT_FALSE(connecting.isEmpty());
    auto window = ShowConnectingWindow(*style, connecting);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->lblInfo->text(), connecting);
    EXPECT_EQ(window->size(), QSize(307, 42));
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(window->lblInfo->font().family(), QString::fromStdString(style->GetFont("Name")));
    // The window and the expected text come from the same key, so a wrong language would pass the
    // checks above; the literal catches it.
    EXPECT_EQ(connecting, GetParam() == 2052 ? QStringLiteral("正在连接服务器...")
                                             : QStringLiteral("Connecting to the server..."));
}

TEST_P(AgentWindows, AboutCarriesTheLanguageTextsAndTheBuildsVersion) {
    test::RecordingOpener opener;
    TfrmAbout about(*style, opener, "JEMCLIENTAGENTCAPTION");
    auto label = [&](const char* name) { return about.findChild<QLabel*>(name)->text(); };
    EXPECT_EQ(about.windowTitle(), text(*style, "JEMCLIENTAGENTCAPTION"));
    EXPECT_EQ(label("lblTitle"), text(*style, "JEMCLIENTAGENTCAPTION"));
    EXPECT_EQ(label("Label1"), GetParam() == 2052 ? QStringLiteral("版本：") : QStringLiteral("Version:"));
    EXPECT_EQ(label("Label2"), text(*style, "CompanyName"));
    EXPECT_EQ(label("lblCompanyname"), text(*style, "QELCompanyName"));
    EXPECT_EQ(about.findChild<QPushButton*>("Button1")->text(), text(*style, "OKCAPTION"));
    // The version label is compared after show(), so the constructor need not have filled it in.
    about.show();
    EXPECT_EQ(label("stxtVer"), FormatFileVersion(ProgramFileVersion()));
}

TEST_P(AgentWindows, BoxButtonsSpeakTheProgramsLanguage) {
    EXPECT_EQ(InstallQtTranslation(*style), true);
    QMessageBox box(QMessageBox::Question, "?", "?", QMessageBox::Yes | QMessageBox::No);
    // The box takes its button texts when it is built, so the translation must be installed first.
    const QString yes = box.button(QMessageBox::Yes)->text();
    if (GetParam() == 2052)
        EXPECT_TRUE(yes.contains(QStringLiteral("是"))) << yes.toStdString();
    else
        EXPECT_EQ(yes, QStringLiteral("&Yes"));
}

INSTANTIATE_TEST_SUITE_P(EnglishAndChinese, AgentWindows, ::testing::Values(1033, 2052));

} // namespace
} // namespace jem
