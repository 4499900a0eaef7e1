#include "App/SingleInstance.h"
#include "TestPaths.h"

#include "Platform/Keychain/Keychain.h"
#include "tests/support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

const QString executable = QStringLiteral(VELLORAN_BINARY_DIR "/Velloran/velloran");

// The environment of a started application: its own home, offscreen, the application's log on.
QProcessEnvironment appEnvironment(const QString& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("org.quorvex.osx.velloran.log.app.*=true"));
    environment.remove(QStringLiteral("launch-helper"));
    return environment;
}

bool busNameOwned()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QString::fromLatin1(SingleInstance::serviceName));
}

TEST(SingleInstance, ArgumentsBecomeURIsAndTheRestIsRejected)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("config"));
    TestSupport::writeFile(file, "Host a\n");
    QStringList rejected;
    const QStringList uris = SingleInstance::urisFromArguments(
        { QStringLiteral("ssh://user@example.org:2222"), file, QStringLiteral("--bogus"), QStringLiteral("http://x"),
            folder.filePath(QStringLiteral("missing")), folder.path() },
        &rejected);
    EXPECT_EQ(
        uris, (QStringList { QStringLiteral("ssh://user@example.org:2222"), QUrl::fromLocalFile(file).toString() }));
    EXPECT_EQ(rejected.size(), 4);
}

// A first instance of the application in its own home on the test bus, and second starts that hand it
// their arguments.
class HandOver : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Keychain::hasSessionBusAddress() || !QDBusConnection::sessionBus().isConnected()) {
            GTEST_SKIP() << "needs the test session bus (scripts/with-test-session.sh)";
        }
        if (busNameOwned()) {
            GTEST_SKIP() << "another application instance owns the bus name in this session";
        }
        QDir().mkpath(home.filePath(QStringLiteral(".ssh")));
        TestSupport::writeFile(home.filePath(QStringLiteral(".ssh/config")), "Host alpha\n");
        first.setProcessEnvironment(appEnvironment(home.path()));
        first.setProcessChannelMode(QProcess::SeparateChannels);
        first.start(executable, {});
        ASSERT_TRUE(first.waitForStarted(TestSupport::hangCapMs));
        // It takes a second start's arguments once it has launched, which a busy machine may take long to
        // get to; a first that ends instead fails here at once.
        ASSERT_TRUE(firstLogs("Application did finish launching")) << firstErrors.constData();
        ASSERT_TRUE(busNameOwned());
    }
    void TearDown() override
    {
        if (first.state() == QProcess::NotRunning) {
            return;
        }
        first.terminate();
        if (!first.waitForFinished(TestSupport::hangCapMs)) {
            first.kill();
            first.waitForFinished(TestSupport::hangCapMs);
        }
    }

    // Starts the application again with the arguments, in the folder; it must hand them over and exit 0.
    void startSecond(const QStringList& arguments, const QString& folder = {})
    {
        QProcess second;
        second.setProcessEnvironment(appEnvironment(home.path()));
        second.setWorkingDirectory(folder);
        second.start(executable, arguments);
        ASSERT_TRUE(second.waitForFinished(TestSupport::hangCapMs));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().constData();
    }

    // Waits until the first instance has logged the text, or has ended; true when it logged it.
    bool firstLogs(const QByteArray& text)
    {
        TestSupport::waitUntil([&] {
            first.waitForReadyRead(50);
            firstErrors += first.readAllStandardError();
            return firstErrors.contains(text) || first.state() == QProcess::NotRunning;
        });
        firstErrors += first.readAllStandardError();
        return firstErrors.contains(text);
    }

    QTemporaryDir home;
    QProcess first;
    QByteArray firstErrors;
};

TEST_F(HandOver, ASecondStartHandsItsURLToTheFirstAndExitsZero)
{
    startSecond({ QStringLiteral("ssh://example.org") });
    // The first took the URL and says so, and still runs alone.
    EXPECT_TRUE(firstLogs("Opening an ssh URL")) << firstErrors.constData();
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(HandOver, ASecondStartHandsItsFileToTheFirstWhichOpensIt)
{
    const QString other = home.filePath(QStringLiteral("work.config"));
    TestSupport::writeFile(other, "Host work\n    HostName work.example\n");
    // Started from another folder with a relative name, as a shell does.
    startSecond({ QStringLiteral("work.config") }, home.path());
    EXPECT_TRUE(firstLogs("Opened a file handed to the application")) << firstErrors.constData();
    EXPECT_FALSE(firstErrors.contains("Ignored argument")) << firstErrors.constData();
    EXPECT_EQ(first.state(), QProcess::Running);
    // The file is opened as it is: the first instance writes nothing into it.
    EXPECT_EQ(TestSupport::readFile(other), QByteArray("Host work\n    HostName work.example\n"));
}

TEST(SingleInstance, WithoutASessionBusTheApplicationRunsAloneAndSaysSoOnce)
{
    QTemporaryDir home;
    QDir().mkpath(home.filePath(QStringLiteral(".ssh")));
    TestSupport::writeFile(home.filePath(QStringLiteral(".ssh/config")), "Host alpha\n");
    TestSupport::WithoutSessionBus noBus;

    QProcess app;
    QProcessEnvironment environment = appEnvironment(home.path());
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QFileInfo(noBus.runtimeFilePath(QStringLiteral("x"))).path());
    app.setProcessEnvironment(environment);
    app.start(executable, { QStringLiteral("not-a-file-or-url") });
    ASSERT_TRUE(app.waitForStarted(TestSupport::hangCapMs));
    QByteArray errors;
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        app.waitForReadyRead(50);
        errors += app.readAllStandardError();
        return errors.contains("Application did finish launching");
    })) << errors.constData();
    EXPECT_EQ(errors.count("No D-Bus session bus"), 1) << errors.constData();
    EXPECT_TRUE(errors.contains("not-a-file-or-url")) << errors.constData();
    EXPECT_EQ(app.state(), QProcess::Running);
    app.terminate();
    if (!app.waitForFinished(TestSupport::hangCapMs)) {
        app.kill();
        app.waitForFinished(TestSupport::hangCapMs);
    }
}

} // namespace
