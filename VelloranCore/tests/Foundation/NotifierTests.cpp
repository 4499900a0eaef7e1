#include "VelloranCore/Foundation/Notifier.h"
#include "VelloranCore/tests/Foundation/FakeNotificationServer.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace std::chrono_literals;

class NotifierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
            GTEST_SKIP() << "needs a private session bus: run through scripts/with-test-session.sh";
        }
    }
};

TEST_F(NotifierTest, ServerReceivesTitleEscapedBodyAndSound)
{
    FakeNotificationServer server;
    ASSERT_TRUE(server.isRegistered());
    const auto start = std::chrono::steady_clock::now();
    Notifier::notify("Copied configuration", QStringLiteral("web & db"), "Host <prod> was copied to clipboard.");
    Notifier::notify("Silent", std::nullopt, "plain", UserNotificationSound::none());
    // The server answers only when this thread spins its event loop: a blocking notify would wait for
    // the call's time limit of 5 s, twice.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "notify must not wait for the server";

    ASSERT_TRUE(TestSupport::waitUntil([&] { return server.shown().size() == 2; }));
    std::vector<FakeNotificationServer::Shown> shown = server.shown();
    std::sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.summary < b.summary; });
    EXPECT_EQ(shown[0].summary, QStringLiteral("Copied configuration"));
    EXPECT_EQ(shown[0].body, QStringLiteral("web &amp; db\nHost &lt;prod&gt; was copied to clipboard."));
    EXPECT_EQ(shown[0].hints.value("sound-name").toString(), QStringLiteral("dialog-information"));
    EXPECT_EQ(shown[0].hints.value("desktop-entry").toString(), QStringLiteral("org.quorvex.osx.velloran"));
    EXPECT_FALSE(shown[0].applicationName.isEmpty());
    EXPECT_EQ(shown[1].summary, QStringLiteral("Silent"));
    EXPECT_EQ(shown[1].body, QStringLiteral("plain"));
    EXPECT_TRUE(shown[1].hints.value("suppress-sound").toBool());
    EXPECT_FALSE(shown[1].hints.contains("sound-name"));
}

TEST_F(NotifierTest, WithoutAServerNothingIsShownAndNothingBlocks)
{
    const auto start = std::chrono::steady_clock::now();
    Notifier::notify("Nobody listens", std::nullopt, "body");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

    std::atomic<bool> failed = false;
    AnyCancellable subscription
        = UserNotificationCenter::current()
              .add({ "Nobody listens", std::nullopt, "body", {} })
              .sink([&](const Completion<QString>& completion) { failed = completion.isFailure(); },
                  [](const quint32&) {});
    EXPECT_TRUE(TestSupport::waitUntil([&] { return failed.load(); }));
}

// A failure reaches the user either way: as a notification when a server shows it, else in a window,
// on the main thread, and never both.
TEST_F(NotifierTest, AFailureNoServerShowsIsShownInTheWindow)
{
    QList<std::pair<QString, QString>> inWindow;
    Notifier::setWindowFallback([&](const QString& title, const QString& body) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        inWindow.append({ title, body });
    });
    {
        FakeNotificationServer server;
        ASSERT_TRUE(server.isRegistered());
        Notifier::notifyFailure("Scripting is not allowed", "Turn it on.");
        ASSERT_TRUE(TestSupport::waitUntil([&] { return server.shown().size() == 1; }));
        EXPECT_EQ(server.shown().front().summary, QStringLiteral("Scripting is not allowed"));
    }
    Notifier::notifyFailure("Cannot open the URL", "Nobody listens.");
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !inWindow.isEmpty(); }));
    TestSupport::waitUntil([] { return false; }, 200ms);
    EXPECT_EQ(inWindow, (QList<std::pair<QString, QString>> { { "Cannot open the URL", "Nobody listens." } }));
    Notifier::setWindowFallback({});
}

// Failures told at once, with no server to show them, each reach the window even where the pool of
// workers has a single thread: a worker that waited for another would hold that thread for ever.
TEST_F(NotifierTest, FailuresReachTheWindowWhenThePoolHasOneThread)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->waitForDone();
    pool->setMaxThreadCount(1);
    QStringList inWindow;
    Notifier::setWindowFallback([&](const QString& title, const QString&) { inWindow.append(title); });
    for (const char* title : { "first", "second", "third" }) {
        Notifier::notifyFailure(QString::fromLatin1(title), QStringLiteral("Nobody listens."));
    }
    EXPECT_TRUE(TestSupport::waitUntil([&] { return inWindow.size() == 3; })) << inWindow.join(u',').toStdString();
    // More threads let a stuck pool go on, so that a failure here ends.
    pool->setMaxThreadCount(threads);
    pool->waitForDone();
    QCoreApplication::processEvents();
    Notifier::setWindowFallback({});
}

} // namespace
