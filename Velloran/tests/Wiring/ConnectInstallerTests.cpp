#include "AppTestSupport.h"
#include "Wiring/ConnectInstaller.h"

#include "Velloran/tests/Connect/NotificationService.h"
#include "VelloranCore/Network/HostConnection.h"

#include <QMessageBox>

#include <gtest/gtest.h>

namespace {

using namespace AppTestSupport;

// The connector is made by the wiring with what the windows give it: a connection that cannot start,
// told where no notification service shows it, comes up in a window.
TEST(ConnectInstaller, AConnectionThatCannotStartIsToldInAWindowWhenNoNotificationServiceShowsIt)
{
    if (ConnectTest::notificationServiceAnswers()) {
        GTEST_SKIP() << "a notification service answers in this session";
    }
    // No terminal is installed in the test's world.
    AppFixture app([](ApplicationServices& services) { ConnectInstaller::install(services); });
    app.services.connector.open(HostConnection(QStringLiteral("web"), std::nullopt));
    QMessageBox* alert = waitForAlert(QStringLiteral("connectionFailedAlert"));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Cannot connect to \u201Cweb\u201D"));
    EXPECT_FALSE(alert->informativeText().isEmpty());
}

} // namespace
