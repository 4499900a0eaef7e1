/*
 * Checks two parts of UserNotificationCenter. The static bodyText escapes markup characters in the
 * body and puts a subtitle, when one is given, on a line of its own before the body. The add
 * method, given a session bus that cannot be reached, must return at once and report the failure
 * later through the completion handler of its subscription.
 */
#include "Platform/Foundation/UserNotificationCenter.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

TEST(UserNotificationCenter, BodyIsEscapedAndTheSubtitleFoldedIn)
{
    // With no subtitle, only the body is returned, with each of <, & and > replaced by its entity.
    EXPECT_EQ(UserNotificationCenter::bodyText({ "t", std::nullopt, "host <a&b>", {} }),
        QStringLiteral("host &lt;a&amp;b&gt;"));
    // A subtitle is escaped too and joined to the body with a newline: "db & web" and "body" give
    // "db &amp; web\nbody".
    EXPECT_EQ(UserNotificationCenter::bodyText({ "t", QStringLiteral("db & web"), "body", {} }),
        QStringLiteral("db &amp; web\nbody"));
    // An empty but present subtitle still adds the newline; only std::nullopt leaves the line out.
    EXPECT_EQ(UserNotificationCenter::bodyText({ "t", QString(), "body", {} }), QStringLiteral("\nbody"));
}

TEST(UserNotificationCenter, WithoutABusNothingIsSentAndTheCallerIsNotBlocked)
{
    // The address is saved because qputenv changes the whole process's environment, which later
    // tests share.
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // A bus that does not exist: the connection fails at once.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velloran-test-bus");
    UserNotificationCenter center(QStringLiteral("Test"), QStringLiteral("org.quorvex.osx.velloran"));
    std::atomic<bool> failed = false;
    const auto start = std::chrono::steady_clock::now();
    // The subscription is held in a local so it stays alive until the failure has come in; the
    // value handler ignores any id it is given.
    AnyCancellable subscription = center.add({ "title", std::nullopt, "body", {} })
                                      .sink(
                                          [&](const Completion<QString>& completion) {
                                              if (completion.isFailure()) {
                                                  failed = true;
                                              }
                                          },
                                          [](const quint32&) {});
    // A blocking call would wait for the call's time limit of 5 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The failure comes in after add has returned, so the test polls for the flag instead of
    // reading it once.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return failed.load(); }));
    // qgetenv gives an empty array both when the variable was unset and when it was empty; both
    // cases are restored as unset.
    if (saved.isEmpty()) {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    } else {
        qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
    }
}

} // namespace
