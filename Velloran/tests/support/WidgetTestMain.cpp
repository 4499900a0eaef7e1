#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

// Widget tests get a QApplication; ctest runs them on the offscreen platform.
// The world of the whole program is its own (TestSupport::TestWorld), made before anything reads it.
int main(int argc, char** argv)
{
    const TestSupport::TestWorld world;
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
