// The application as users start it: a real process in the test session, reached by a second start
// and over D-Bus, with stand-in terminals first on its PATH.
#include "../Connect/StandInTerminal.h"
#include "App/SingleInstance.h"
#include "TestPaths.h"

#include "Platform/Foundation/AppPaths.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Keychain/Keychain.h"
#include "tests/support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

const QString executable = QStringLiteral(VELLORAN_BINARY_DIR "/Velloran/velloran");
const QString notificationsService = QStringLiteral("org.freedesktop.Notifications");

bool busNameOwned()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QString::fromLatin1(SingleInstance::serviceName));
}

// The desktop's notification server, recording the titles the application under test asks it to show
// (other test programs of the same session bus may send notifications meanwhile).
class NotificationsStandIn final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return QString(); }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QLatin1String("Notify") || message.arguments().size() < 5) {
            return false;
        }
        const QDBusReply<uint> sender = connection.interface()->servicePid(message.service());
        if (sender.isValid() && qint64(sender.value()) == from) {
            titles << message.arguments().at(3).toString();
        }
        connection.send(message.createReply(QVariantList { quint32(titles.size() + 1) }));
        return true;
    }
    qint64 from = 0;
    QStringList titles;
};

// A home with ~/.ssh/config and the application's settings, and the application started in it.
class RunningApplication : public ::testing::Test {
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
        config = home.filePath(QStringLiteral(".ssh/config"));
    }
    void TearDown() override
    {
        stop();
        if (notifications) {
            QDBusConnection::sessionBus().unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
            QDBusConnection::sessionBus().unregisterService(notificationsService);
        }
    }

    void writeSettings(const QJsonObject& values)
    {
        const QString id = QString::fromLatin1(AppPaths::applicationId);
        UserDefaults defaults(home.filePath(QStringLiteral(".config/%1/%1.conf").arg(id)));
        for (auto it = values.begin(); it != values.end(); ++it) {
            defaults.setObject(it.key(), it.value());
        }
        ASSERT_TRUE(defaults.synchronize());
    }

    QProcessEnvironment environment() const
    {
        // Taken after the stand-in terminal put itself first on PATH.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(
            QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("org.quorvex.osx.velloran.log.app.*=true"));
        environment.remove(QStringLiteral("launch-helper"));
        if (!pathFirst.isEmpty()) {
            environment.insert(QStringLiteral("PATH"), pathFirst + u':' + environment.value(QStringLiteral("PATH")));
        }
        return environment;
    }

    // Starts the first instance and waits until it has finished launching and owns the bus name.
    void start()
    {
        app = std::make_unique<QProcess>();
        app->setProcessEnvironment(environment());
        app->start(executable, {});
        ASSERT_TRUE(app->waitForStarted(TestSupport::hangCapMs));
        if (notifications) {
            notifications->from = app->processId();
        }
        ASSERT_TRUE(waitForLog("Application did finish launching")) << log.constData();
        ASSERT_TRUE(TestSupport::waitUntil(busNameOwned));
    }
    void stop()
    {
        if (!app) {
            return;
        }
        app->terminate();
        if (!app->waitForFinished(TestSupport::hangCapMs)) {
            app->kill();
            app->waitForFinished(TestSupport::hangCapMs);
        }
        app.reset();
    }
    bool waitForLog(const QByteArray& text)
    {
        return TestSupport::waitUntil([&] {
            app->waitForReadyRead(50);
            log += app->readAllStandardError();
            return log.contains(text);
        });
    }

    // Starts the application again with the arguments; it hands them over and ends.
    void startAgain(const QStringList& arguments)
    {
        QProcess second;
        second.setProcessEnvironment(environment());
        second.start(executable, arguments);
        ASSERT_TRUE(second.waitForFinished(TestSupport::hangCapMs));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().constData();
    }

    // Owns the notification service of the session, so what the application tells the user is seen.
    void watchNotifications()
    {
        notifications = std::make_unique<NotificationsStandIn>();
        QDBusConnection bus = QDBusConnection::sessionBus();
        ASSERT_TRUE(bus.registerService(notificationsService)) << "the session has a notification server";
        ASSERT_TRUE(bus.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), notifications.get()));
    }

    // `gdbus call` of a scripting method on the application.
    bool call(const QString& method, const QStringList& arguments, QString* output)
    {
        QProcess gdbus;
        gdbus.start(QStringLiteral("gdbus"),
            QStringList { QStringLiteral("call"), QStringLiteral("--session"),
                QStringLiteral("--timeout=%1").arg(TestSupport::hangCapSeconds), QStringLiteral("--dest"),
                QString::fromLatin1(SingleInstance::serviceName), QStringLiteral("--object-path"),
                QStringLiteral("/org/quorvex/osx/velloran/Scripting"), QStringLiteral("--method"),
                QStringLiteral("org.quorvex.osx.velloran.Scripting.") + method }
                + arguments);
        EXPECT_TRUE(gdbus.waitForFinished(TestSupport::hangCapMs));
        *output = QString::fromUtf8(gdbus.readAllStandardOutput() + gdbus.readAllStandardError());
        return gdbus.exitStatus() == QProcess::NormalExit && gdbus.exitCode() == 0;
    }

    TestSupport::TempHome home;
    QString config;
    // A folder of the application's PATH before the rest, when set.
    QString pathFirst;
    std::unique_ptr<QProcess> app;
    QByteArray log;
    std::unique_ptr<NotificationsStandIn> notifications;
};

TEST_F(RunningApplication, ASecondStartWithAnSshUrlConnectsTheEntryAsItIsConfigured)
{
    StandInTerminal terminal;
    watchNotifications();
    // The entry's own command, terminal, user and port decide the connection; the URL only names it.
    TestSupport::writeFile(config,
        "Host web\n  HostName web.example\n  User alice\n  Port 2201\n"
        "  #VELLORANConnectionCommand cmd_ssh_hostname\n  #VELLORANTerminal org.kde.konsole\n");
    const QString url = QStringLiteral("ssh://user@web:2222");

    writeSettings({ { "allowURLHandling", true } });
    start();
    startAgain({ url });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !terminal.records(QStringLiteral("ssh")).isEmpty(); }))
        << log.constData();
    EXPECT_EQ(terminal.records(QStringLiteral("ssh")), (QList<QStringList> { { "alice@web.example", "-p", "2201" } }));
    const QStringList konsole = terminal.records(QStringLiteral("terminal")).value(0);
    EXPECT_EQ(konsole.mid(0, 3), (QStringList { "--new-tab", "-e", "/bin/sh" })) << konsole.join(u' ').toStdString();
    EXPECT_FALSE(konsole.join(u' ').contains(QStringLiteral("2222"))) << konsole.join(u' ').toStdString();
    EXPECT_FALSE(konsole.join(u' ').contains(QStringLiteral("user@"))) << konsole.join(u' ').toStdString();
    EXPECT_TRUE(notifications->titles.isEmpty()) << notifications->titles.join(u'\n').toStdString();
    stop();

    // With URL handling off the same hand-over runs nothing, and the user is told.
    terminal.clear();
    writeSettings({ { "allowURLHandling", false } });
    start();
    startAgain({ url });
    ASSERT_TRUE(waitForLog("Opening an ssh URL")) << log.constData();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !notifications->titles.isEmpty(); }));
    EXPECT_EQ(notifications->titles, QStringList { QStringLiteral("URL interaction is not allowed") });
    TestSupport::waitUntil([] { return false; }, 2s);
    EXPECT_TRUE(terminal.records(QStringLiteral("terminal")).isEmpty());
    EXPECT_TRUE(terminal.records(QStringLiteral("ssh")).isEmpty());
}

TEST_F(RunningApplication, AHostMadeOverDBusWithNoWindowOpenIsSavedForSsh)
{
    // A first start shows only the welcome window: no document is open, so scripting opens one hidden.
    TestSupport::writeFile(config, "Host alpha\n  HostName a.example\n");
    writeSettings({ { "allowAppleScript", true } });
    start();

    QString output;
    ASSERT_TRUE(call(QStringLiteral("MakeHost"),
        { QStringLiteral("{'alias': <'made'>, 'hostname': <'10.0.0.9'>, 'port': <2200>, 'user': <'me'>}") }, &output))
        << output.toStdString() << log.constData();
    ASSERT_TRUE(call(QStringLiteral("Save"), {}, &output)) << output.toStdString() << log.constData();

    auto resolved = [&](const QString& alias) {
        QProcess ssh;
        ssh.start(QStringLiteral("ssh"), { QStringLiteral("-G"), QStringLiteral("-F"), config, alias });
        ssh.waitForFinished(TestSupport::hangCapMs);
        return ssh.readAllStandardOutput();
    };
    const QByteArray made = resolved(QStringLiteral("made"));
    EXPECT_TRUE(made.contains("hostname 10.0.0.9\n")) << made.constData();
    EXPECT_TRUE(made.contains("port 2200\n")) << made.constData();
    EXPECT_TRUE(made.contains("user me\n")) << made.constData();
    const QByteArray kept = resolved(QStringLiteral("alpha"));
    EXPECT_TRUE(kept.contains("hostname a.example\n")) << kept.constData();
    EXPECT_EQ(app->state(), QProcess::Running);
}

// Edits of one script are made in the order they came, each on the file as the ones before it left it,
// while another client's reads are answered. The first edit waits for ssh to judge its value (ssh here
// is a stand-in that answers once the test lets it); the third needs the IgnoreUnknown the second adds,
// and the fourth would take away what the third needs.
TEST_F(RunningApplication, EditsOverDBusWaitTheirTurnWhileReadsAreAnswered)
{
    TestSupport::writeFile(config, "Host *\n  User all\nHost mac\n  HostName m.example\n  ForwardAgent no\n");
    writeSettings({ { "allowAppleScript", true } });
    const QString bin = home.filePath(QStringLiteral("bin"));
    const QString fifo = home.filePath(QStringLiteral("answer"));
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    TestSupport::writeFile(bin + QStringLiteral("/ssh"),
        "#!/bin/sh\ncase \" $* \" in *\" -G \"*) read answer < '" + QFile::encodeName(fifo) + "' ;; esac\nexit 0\n");
    ASSERT_TRUE(QFile::setPermissions(bin + QStringLiteral("/ssh"), QFile::ReadOwner | QFile::ExeOwner));
    pathFirst = bin;
    start();

    QString output;
    ASSERT_TRUE(call(QStringLiteral("ListHosts"), {}, &output)) << output.toStdString();
    const auto idOf = [&](const QString& alias) {
        for (const QString& host : output.split(QStringLiteral("}, {"))) {
            if (host.contains(QStringLiteral("'alias': <'") + alias + u'\'')) {
                return QRegularExpression(QStringLiteral("'id': <'([^']*)'>")).match(host).captured(1);
            }
        }
        return QString();
    };
    const QString star = idOf(QStringLiteral("*"));
    const QString mac = idOf(QStringLiteral("mac"));
    ASSERT_FALSE(star.isEmpty()) << output.toStdString();
    ASSERT_FALSE(mac.isEmpty()) << output.toStdString();

    // One client sends its edits in a row, on a connection of its own: the bus hands them over in order.
    QDBusConnection script = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("script"));
    ASSERT_TRUE(script.isConnected());
    const auto send = [&](const QString& method, const QVariantList& arguments) {
        QDBusMessage request = QDBusMessage::createMethodCall(QString::fromLatin1(SingleInstance::serviceName),
            QStringLiteral("/org/quorvex/osx/velloran/Scripting"), QStringLiteral("org.quorvex.osx.velloran.Scripting"),
            method);
        request.setArguments(arguments);
        return script.asyncCall(request, TestSupport::hangCapMs);
    };
    const QList<QDBusPendingCall> edits {
        send(QStringLiteral("MakeOption"), { mac, "DynamicForward", "1080" }),
        send(QStringLiteral("MakeOption"), { star, "IgnoreUnknown", "UseKeychain" }),
        send(QStringLiteral("MakeOption"), { mac, "UseKeychain", "yes" }),
        send(QStringLiteral("DeleteHost"), { star }),
    };

    // ssh is asked about the first edit's value, and another client is answered while every edit waits.
    int answer = -1;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        answer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        return answer >= 0;
    })) << log.constData();
    ASSERT_TRUE(call(QStringLiteral("ListOptions"), { u'\'' + mac + u'\'' }, &output)) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("ForwardAgent"))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("DynamicForward"))) << output.toStdString();
    for (const QDBusPendingCall& edit : edits) {
        EXPECT_FALSE(edit.isFinished());
    }

    EXPECT_EQ(::write(answer, "\n", 1), 1);
    ::close(answer);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return edits.last().isFinished(); }));
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(edits[i].isError()) << i << ": " << edits[i].error().message().toStdString();
    }
    ASSERT_TRUE(edits[3].isError());
    EXPECT_EQ(edits[3].error().name(), QStringLiteral("org.quorvex.osx.velloran.Error.InvalidArgument"));
    EXPECT_TRUE(edits[3].error().message().contains(QStringLiteral("mac"))) << edits[3].error().message().toStdString();
    QDBusConnection::disconnectFromBus(QStringLiteral("script"));

    ASSERT_TRUE(call(QStringLiteral("Save"), {}, &output)) << output.toStdString();
    const QByteArray saved = TestSupport::readFile(config);
    for (const char* line :
        { "Host *\n", "\tIgnoreUnknown UseKeychain\n", "\tDynamicForward 1080\n", "\tUseKeychain yes\n" }) {
        EXPECT_TRUE(saved.contains(line)) << line << " in " << saved.constData();
    }
}

} // namespace
