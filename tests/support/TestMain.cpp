#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

// Every test binary gets a QCoreApplication so that queued calls to the main thread, timers and
// D-Bus work; tests spin the event loop themselves where they wait for such work.
// The world of the whole program is its own (TestSupport::TestWorld), made before anything reads it.
int main(int argc, char** argv)
{
    const TestSupport::TestWorld world;
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
