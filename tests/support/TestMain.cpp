#include <QCoreApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

// Every test binary gets a QCoreApplication so that queued calls to the main thread, timers and
// D-Bus work; tests spin the event loop themselves where they wait for such work.
int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
