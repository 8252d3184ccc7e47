#include <QApplication>
#include <gtest/gtest.h>

// The key dialog and the print window are Qt windows: the tests run inside a (headless)
// widget application, as the services library does inside the client.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
