#include "MessageBoxes.h"
#include "TempDir.h"

#include <QApplication>
#include <gtest/gtest.h>

using namespace jem;

TEST(MessageBoxes, LogModeRecordsAndAnswersWithTheDefaultButton) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    test::TempDir dir;
    const auto log = dir / "messages.log";
    ::setenv("JEM_MESSAGE_LOG", log.c_str(), 1);

    DesktopMessageBoxes boxes;
    EXPECT_EQ(boxes.show(nullptr, "Error", "Cannot read the file", MessageIcon::Error), MessageAnswer::Ok);
    EXPECT_EQ(boxes.show(nullptr, "Ask", "Go on?", MessageIcon::Question, MessageButtons::YesNo),
              MessageAnswer::Yes);
    EXPECT_EQ(test::readFile(log), "Error / Cannot read the file / error\nAsk / Go on? / question\n");
    ::unsetenv("JEM_MESSAGE_LOG");
}
