#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

// Widget tests get a QApplication; ctest runs them on the offscreen platform.
int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
