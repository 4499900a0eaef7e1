#include "Connect/HostConnector.h"
#include "Connect/PassphraseProvider.h"
#include "Connect/ScriptService.h"
#include "ConnectTestSupport.h"
#include "StandInTerminal.h"

#include "Platform/Foundation/UserDefaults.h"
#include "VelloranCore/Foundation/AppType.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Keys/KeychainAccessor.h"
#include "VelloranCore/Network/ConnectionCommand.h"
#include "VelloranCore/Network/ConnectionCommandsProvider.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t size = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

int run(const QString& program, const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(TestSupport::hangCapMs);
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// A login account made for one test, with a password and a home in `folder`; removed with its home
// when it goes. `made` is false when the account could not be made.
struct ThrowawayAccount {
    ThrowawayAccount(const QString& user, const QString& password, const QString& folder)
        : user(user)
    {
        made = run(QStringLiteral("useradd"),
                   { QStringLiteral("-m"), QStringLiteral("-d"), folder, QStringLiteral("-s"),
                       QStringLiteral("/bin/sh"), user })
            == 0;
        made = made && run(QStringLiteral("chpasswd"), {}, (user + u':' + password + u'\n').toUtf8()) == 0;
    }
    ~ThrowawayAccount() { run(QStringLiteral("userdel"), { QStringLiteral("-r"), user }); }
    ThrowawayAccount(const ThrowawayAccount&) = delete;
    ThrowawayAccount& operator=(const ThrowawayAccount&) = delete;

    QString user;
    bool made = false;
};

// The application's way to a host with the machine's own ssh: the password port (its owner check
// refused), the terminal scripts and a connector whose notifications are kept in `told`.
struct RealConnection {
    RealConnection() { terminal.useReal(QStringLiteral("ssh")); }

    StandInTerminal terminal;
    QTemporaryDir runtime;
    std::shared_ptr<ConnectTest::FakeAuthenticator> authenticator
        = std::make_shared<ConnectTest::FakeAuthenticator>(OwnerAuthenticator::Outcome::denied);
    KeychainAccessor accessor { nullptr, authenticator };
    PassphraseProvider provider { runtime.filePath(QString::fromLatin1(PassphraseProvider::portName)), &accessor };
    ScriptService scripts { ConnectTest::scriptsFolder() };
    QStringList told;
    HostConnector connector { { &scripts, &provider,
        [this](const QString& title, const QString& body) { told << title + QStringLiteral(": ") + body; } } };
};

// What both end-to-end tests need: root in CI (they make throwaway accounts), a Secret Service, a
// private home, a work folder with a proof folder any account may write to, and the "e2e" command
// (`ssh <alias>`).
class SshEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qgetenv("CI") != "true" || ::getuid() != 0) {
            GTEST_SKIP() << "creates a throwaway login account: runs only with CI=true as root";
        }
        if (!ConnectTest::keyringAvailable()) {
            GTEST_SKIP() << "no Secret Service: run through scripts/with-test-session.sh";
        }
        ::chmod(QFile::encodeName(work.path()).constData(), 0755);
        proofFolder = work.filePath(QStringLiteral("proof"));
        QDir().mkpath(proofFolder);
        ::chmod(QFile::encodeName(proofFolder).constData(), 01777);
        AppType::setCurrent(AppType::directDownload);
        Settings::setManager(
            std::make_shared<Settings>(std::make_shared<UserDefaults>(home.filePath(QStringLiteral("settings.conf")))));
        using Part = ConnectionCommand::Part;
        ConnectionCommandsProvider::service().addCommand(ConnectionCommand(QStringLiteral("e2e"), QStringLiteral("e2e"),
            { Part::string(QStringLiteral("ssh ")), Part(Part::Option::alias, QString(), QString()) }, false));
    }
    void TearDown() override { Settings::setManager(nullptr); }

    TestSupport::TempHome home;
    QTemporaryDir work;
    QString proofFolder;
};

// A password-only sshd on a free loopback port, stopped when this goes.
class PasswordServer {
public:
    // Listens on 127.0.0.1 to 127.0.0.3 (three host names for the client's configuration); takes
    // the keys of `authorizedKeys` as well when it is given.
    PasswordServer(const QString& folder, const QString& hostKey, const QString& allowUsers,
        const QString& authorizedKeys = QString())
        : m_port(freeLoopbackPort())
        , m_log(folder + QStringLiteral("/sshd.log"))
        , m_pidFile(folder + QStringLiteral("/sshd.pid"))
    {
        QDir().mkpath(folder);
        const QString config = folder + QStringLiteral("/sshd_config");
        const QString keys = authorizedKeys.isEmpty()
            ? QStringLiteral("PubkeyAuthentication no\n")
            : QStringLiteral("PubkeyAuthentication yes\nAuthorizedKeysFile %1\n").arg(authorizedKeys);
        TestSupport::writeFile(config,
            QStringLiteral("Port %1\nListenAddress 127.0.0.1\nListenAddress 127.0.0.2\nListenAddress 127.0.0.3\n"
                           "HostKey %2\nPidFile %3\nAllowUsers %4\nPasswordAuthentication yes\n"
                           "KbdInteractiveAuthentication no\nUsePAM yes\nStrictModes no\nLogLevel VERBOSE\n")
                    .arg(m_port)
                    .arg(hostKey, m_pidFile, allowUsers)
                    .toUtf8()
                + keys.toUtf8());
        QDir().mkpath(QStringLiteral("/run/sshd"));
        m_server.start(QStringLiteral("/usr/sbin/sshd"),
            { QStringLiteral("-D"), QStringLiteral("-f"), config, QStringLiteral("-E"), m_log });
    }
    ~PasswordServer()
    {
        m_server.terminate();
        m_server.waitForFinished(TestSupport::hangCapMs);
    }
    bool waitUntilListening()
    {
        return m_server.waitForStarted(TestSupport::hangCapMs)
            && TestSupport::waitUntil([&] { return QFile::exists(m_pidFile); });
    }
    int port() const { return m_port; }
    QByteArray log() const { return TestSupport::readFile(m_log); }

private:
    int m_port;
    QString m_log;
    QString m_pidFile;
    QProcess m_server;
};

// Reads every process's arguments and environment while a connection runs, looking for a secret.
class ProcessWatch {
public:
    explicit ProcessWatch(QByteArray secret)
        : m_secret(std::move(secret))
        , m_thread([this] {
            while (!m_stop) {
                scan();
                std::this_thread::sleep_for(5ms);
            }
        })
    {
    }
    ~ProcessWatch() { stop(); }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    std::atomic<int> scans = 0;
    std::atomic<bool> seen = false;

private:
    void scan()
    {
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList({ QStringLiteral("[0-9]*") }, QDir::Dirs)) {
            for (const char* file : { "/cmdline", "/environ" }) {
                QFile data(QStringLiteral("/proc/") + pid + QLatin1String(file));
                if (data.open(QIODevice::ReadOnly) && data.readAll().contains(m_secret)) {
                    seen = true;
                }
            }
        }
        ++scans;
    }

    QByteArray m_secret;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

// ssh logs in to a loopback sshd with the password kept in the keyring. Needs a throwaway account,
// so it runs only in CI as root, where it creates the account and removes it afterwards.
TEST_F(SshEndToEnd, StoredPasswordLogsInThroughThePortAlone)
{
    const QString user = QStringLiteral("vl-e2e-") + QString::number(::getpid());
    const QString password = QStringLiteral("E2e-") + QUuid::createUuid().toString(QUuid::Id128);
    const ThrowawayAccount login(user, password, work.filePath(QStringLiteral("userhome")));
    ASSERT_TRUE(login.made);
    // A jump host account with the same password: handed the stored password, it would log in.
    const QString jumpUser = QStringLiteral("vl-jump-") + QString::number(::getpid());
    const ThrowawayAccount jumpAccount(jumpUser, password, work.filePath(QStringLiteral("jumphome")));
    ASSERT_TRUE(jumpAccount.made);

    // A server that takes only a password, on a free loopback port.
    const int port = freeLoopbackPort();
    const QString hostKey = work.filePath(QStringLiteral("host_key"));
    ASSERT_EQ(run(QStringLiteral("ssh-keygen"),
                  { QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"),
                      QString(), QStringLiteral("-f"), hostKey }),
        0);
    const QString serverConfig = work.filePath(QStringLiteral("sshd_config"));
    TestSupport::writeFile(serverConfig,
        QStringLiteral("Port %1\nListenAddress 127.0.0.1\nHostKey %2\nPidFile %3\nAllowUsers %4\n"
                       "PasswordAuthentication yes\nKbdInteractiveAuthentication no\nPubkeyAuthentication no\n"
                       "UsePAM yes\nStrictModes no\nLogLevel VERBOSE\n")
            .arg(port)
            .arg(hostKey, work.filePath(QStringLiteral("sshd.pid")), user + u' ' + jumpUser)
            .toUtf8());
    QDir().mkpath(QStringLiteral("/run/sshd"));
    const QString serverLog = work.filePath(QStringLiteral("sshd.log"));
    QProcess server;
    server.start(QStringLiteral("/usr/sbin/sshd"),
        { QStringLiteral("-D"), QStringLiteral("-f"), serverConfig, QStringLiteral("-E"), serverLog });
    ASSERT_TRUE(server.waitForStarted(TestSupport::hangCapMs));
    struct StopServer {
        QProcess& server;
        ~StopServer()
        {
            server.terminate();
            server.waitForFinished(TestSupport::hangCapMs);
        }
    } stopServer { server };

    // The client knows the server's key, so the only question is the password.
    const QString knownHosts = work.filePath(QStringLiteral("known_hosts"));
    TestSupport::writeFile(knownHosts,
        QStringLiteral("[127.0.0.1]:%1 ").arg(port).toUtf8() + TestSupport::readFile(hostKey + QStringLiteral(".pub")));
    // The hosts are in the standard configuration, which the connector resolves the password
    // question's user and host with: the system's, since ssh finds ~ through the user database.
    const QString clientConfig = QStringLiteral("/etc/ssh/ssh_config.d/") + user + QStringLiteral(".conf");
    struct RemoveConfig {
        QString path;
        ~RemoveConfig() { QFile::remove(path); }
    } removeConfig { clientConfig };
    const QString e2e = user;
    const QString e2eNew = user + QStringLiteral("-new");
    const QString e2eJump = user + QStringLiteral("-jump");
    const QString proof = proofFolder + QStringLiteral("/proof");
    TestSupport::writeFile(clientConfig,
        QStringLiteral("Host %6\n  HostName 127.0.0.1\n  Port %1\n  User %2\n  UserKnownHostsFile %3\n"
                       "  PubkeyAuthentication no\n  PreferredAuthentications password\n  RequestTTY no\n"
                       "  StdinNull yes\n  RemoteCommand id -un > %4\n"
                       // The same server under a name whose key is not known yet: ssh asks first.
                       "Host %7\n  HostName 127.0.0.1\n  Port %1\n  User %2\n  UserKnownHostsFile %5\n"
                       "  StrictHostKeyChecking ask\n  PubkeyAuthentication no\n  PreferredAuthentications password\n"
                       "  RequestTTY no\n  StdinNull yes\n  RemoteCommand id -un > %4.new\n"
                       // Through a jump host (the same server) with an account that is not the target's.
                       "Host %8\n  HostName 127.0.0.1\n  Port %1\n  User %2\n  UserKnownHostsFile %3\n"
                       "  ProxyJump %9@127.0.0.1:%1\n  PubkeyAuthentication no\n  PreferredAuthentications password\n"
                       "  RequestTTY no\n  StdinNull yes\n  RemoteCommand id -un > %4.jump\n"
                       "Host 127.0.0.1\n  UserKnownHostsFile %3\n  PubkeyAuthentication no\n"
                       "  PreferredAuthentications password\n"
                       // The same server refusing the login: no password may be asked for.
                       "Host %6-denied\n  HostName 127.0.0.1\n  Port %1\n  User %2\n  UserKnownHostsFile %3\n"
                       "  BatchMode yes\n  PubkeyAuthentication no\n  RequestTTY no\n")
            .arg(port)
            .arg(user, knownHosts, proof, work.filePath(QStringLiteral("known_hosts.new")), e2e, e2eNew, e2eJump,
                jumpUser)
            .toUtf8());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QFile::exists(work.filePath(QStringLiteral("sshd.pid"))); }));

    RealConnection real;
    const QString account = ConnectTest::storePassword(QStringLiteral("e2e"), password);
    struct RemovePassword {
        QString account;
        ~RemovePassword() { ConnectTest::removePassword(account); }
    } removePassword { account };

    ProcessWatch watch(password.toUtf8());
    real.connector.launch(
        *HostConnection::fromJson(QJsonObject { { "alias", e2e }, { "account", account }, { "command", "e2e" } }),
        false);
    watch.stop();

    EXPECT_TRUE(real.told.isEmpty()) << real.told.join(u'\n').toStdString();
    EXPECT_EQ(TestSupport::readFile(proof).trimmed(), user.toUtf8()) << "ssh logged in and ran the command";
    EXPECT_GT(watch.scans, 0);
    EXPECT_FALSE(watch.seen) << "the password appeared in a process's arguments or environment";
    EXPECT_FALSE(TestSupport::readFile(serverLog).contains(password.toUtf8()));
    for (const QStringList& arguments : real.terminal.records(QStringLiteral("terminal"))) {
        EXPECT_FALSE(arguments.join(u' ').contains(password));
    }
    // The port answered that one request: the account is spent, and asking again needs the owner.
    EXPECT_FALSE(real.provider.isArmed(account));
    EXPECT_EQ(real.authenticator->questions, 0);
    EXPECT_EQ(ConnectTest::request(real.provider.path(), account.toUtf8()), QByteArray());
    EXPECT_EQ(real.authenticator->questions, 1);

    // An unknown host key is a question for the user on the terminal, never one for the password:
    // without a terminal ssh gives up and the account stays armed.
    const HostConnection unknownKey
        = *HostConnection::fromJson(QJsonObject { { "alias", e2eNew }, { "account", account }, { "command", "e2e" } });
    qputenv("STANDIN_TTY", "none");
    ProcessWatch noTerminalWatch(password.toUtf8());
    real.connector.launch(unknownKey, false);
    noTerminalWatch.stop();
    EXPECT_FALSE(QFile::exists(proof + QStringLiteral(".new")));
    EXPECT_TRUE(real.provider.isArmed(account));
    EXPECT_FALSE(noTerminalWatch.seen);

    // With "yes" typed on the terminal the key is accepted and the password comes from the port.
    qputenv("STANDIN_TTY", "yes\n");
    ProcessWatch terminalWatch(password.toUtf8());
    real.connector.launch(unknownKey, false);
    terminalWatch.stop();
    qunsetenv("STANDIN_TTY");
    EXPECT_EQ(TestSupport::readFile(proof + QStringLiteral(".new")).trimmed(), user.toUtf8());
    EXPECT_FALSE(terminalWatch.seen);
    EXPECT_EQ(real.authenticator->questions, 1);
    // The attempt without a terminal never asked: its own arming is left until its limit, for one
    // request, and this connection spent its own.
    EXPECT_EQ(ConnectTest::request(real.provider.path(), account.toUtf8()), password.toUtf8());
    EXPECT_EQ(real.authenticator->questions, 1);
    EXPECT_FALSE(real.provider.isArmed(account));

    // The jump host's ssh asks for its own account's password with the same environment: that
    // question goes to the terminal (none here: ssh sends an empty password), so the jump account
    // never logs in with the stored password, and the target's arming stays unspent.
    qputenv("STANDIN_TTY", "none");
    ProcessWatch jumpWatch(password.toUtf8());
    real.connector.launch(
        *HostConnection::fromJson(QJsonObject { { "alias", e2eJump }, { "account", account }, { "command", "e2e" } }),
        false);
    jumpWatch.stop();
    qunsetenv("STANDIN_TTY");
    EXPECT_FALSE(QFile::exists(proof + QStringLiteral(".jump")));
    const QByteArray jumpLog = TestSupport::readFile(serverLog);
    EXPECT_TRUE(jumpLog.contains("Failed password for " + jumpUser.toUtf8())) << "the jump host was asked for";
    EXPECT_FALSE(jumpLog.contains("Accepted password for " + jumpUser.toUtf8())) << jumpLog.toStdString();
    EXPECT_TRUE(real.provider.isArmed(account));
    EXPECT_FALSE(jumpWatch.seen);
    EXPECT_EQ(real.authenticator->questions, 1);

    // A refused login stays on screen until Enter is pressed.
    qputenv("STANDIN_TTY", "enter");
    real.connector.launch(
        *HostConnection::fromJson(QJsonObject { { "alias", e2e + QStringLiteral("-denied") }, { "command", "e2e" } }),
        false);
    qunsetenv("STANDIN_TTY");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !real.terminal.files(QStringLiteral("hold")).isEmpty(); }));
    const QByteArray hold = real.terminal.files(QStringLiteral("hold")).first();
    EXPECT_TRUE(hold.startsWith("waited\n255\n")) << hold.toStdString();
    EXPECT_TRUE(hold.contains("Permission denied")) << hold.toStdString();
    EXPECT_TRUE(hold.contains("Press Enter to close.")) << hold.toStdString();
}

// ssh's password question names "user@host" and no port: a hop with the target's user and host name
// on another port (a NAT or container front on one address) asks the target's very question. Every
// hop's ssh runs below the ssh that the connection started, so the stored password goes only to that
// one, however the hop is named (ProxyJump with ssh's own tokens, a ProxyCommand's ssh through
// another alias, a config block that the command's own ssh reaches); the hop's questions go to the
// terminal. A hop that needs no password (a key) leaves the target's question to the port, also
// through `ProxyCommand ssh -W %h:%p`. Needs a throwaway account, so it runs only in CI as root.
TEST_F(SshEndToEnd, APasswordGoesOnlyToTheSshThatTheConnectionStarted)
{
    const QString user = QStringLiteral("vl-hop-") + QString::number(::getpid());
    const QString password = QStringLiteral("Hop-") + QUuid::createUuid().toString(QUuid::Id128);
    const ThrowawayAccount login(user, password, work.filePath(QStringLiteral("userhome")));
    ASSERT_TRUE(login.made);

    // The same account on two servers of one address: the hop, which also takes a key, and the
    // target behind it.
    const QString hostKey = work.filePath(QStringLiteral("host_key"));
    const QString clientKey = work.filePath(QStringLiteral("client_key"));
    for (const QString& key : { hostKey, clientKey }) {
        ASSERT_EQ(run(QStringLiteral("ssh-keygen"),
                      { QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"),
                          QString(), QStringLiteral("-f"), key }),
            0);
    }
    PasswordServer hop(work.filePath(QStringLiteral("hop")), hostKey, user, clientKey + QStringLiteral(".pub"));
    PasswordServer target(work.filePath(QStringLiteral("target")), hostKey, user);
    ASSERT_TRUE(hop.waitUntilListening());
    ASSERT_TRUE(target.waitUntilListening());
    const QString knownHosts = work.filePath(QStringLiteral("known_hosts"));
    const QByteArray publicKey = TestSupport::readFile(hostKey + QStringLiteral(".pub"));
    QByteArray known;
    for (const int port : { hop.port(), target.port() }) {
        for (const char* address : { "127.0.0.1", "127.0.0.2", "127.0.0.3" }) {
            known += QStringLiteral("[%1]:%2 ").arg(QLatin1String(address)).arg(port).toUtf8() + publicKey;
        }
    }
    TestSupport::writeFile(knownHosts, known);

    // In the standard configuration, which the connector resolves the question's user and host with.
    const QString clientConfig = QStringLiteral("/etc/ssh/ssh_config.d/") + user + QStringLiteral(".conf");
    struct RemoveConfig {
        QString path;
        ~RemoveConfig() { QFile::remove(path); }
    } removeConfig { clientConfig };
    const QString settings = QStringLiteral("  UserKnownHostsFile %1\n  PubkeyAuthentication no\n"
                                            "  PreferredAuthentications password\n")
                                 .arg(knownHosts);
    const QString common
        = QStringLiteral("  HostName 127.0.0.1\n  Port %1\n  User %2\n  RequestTTY no\n  StdinNull yes\n")
              .arg(target.port())
              .arg(user)
        + settings;
    const QString proof = proofFolder + QStringLiteral("/proof");
    QString config;
    // The alias of the entry, then the lines of its own block: the proof file it writes on the
    // target is named after the alias.
    const QList<std::pair<QString, QString>> entries {
        { QStringLiteral("direct"), QString() },
        { QStringLiteral("jump"), QStringLiteral("  ProxyJump %1@127.0.0.1:%2\n") },
        { QStringLiteral("piped"), QStringLiteral("  ProxyCommand ssh -p %2 -W %h:%p %1@127.0.0.1\n") },
        { QStringLiteral("piped-alias"), QStringLiteral("  ProxyCommand ssh -W localhost:%3 %1-lookalike\n") },
        { QStringLiteral("jump-user-token"), QStringLiteral("  ProxyJump %r@127.0.0.1:%2\n") },
        { QStringLiteral("jump-host-token"), QStringLiteral("  ProxyJump %1@%h:%2\n") },
        { QStringLiteral("bastion-piped"), QStringLiteral("  ProxyCommand ssh -W %h:%p %1-bastion\n") },
        { QStringLiteral("bastion-jump"), QStringLiteral("  ProxyJump %1-bastion\n") },
    };
    for (const auto& [name, lines] : entries) {
        config += QStringLiteral("Host %1-%2\n").arg(user, name) + common
            + QString(lines)
                  .replace(QLatin1String("%1"), user)
                  .replace(QLatin1String("%2"), QString::number(hop.port()))
                  .replace(QLatin1String("%3"), QString::number(target.port()))
            + QStringLiteral("  RemoteCommand id -un > %1.%2\n").arg(proof, name);
    }
    // The hops: one that asks the target's question at 127.0.0.1 and one at 127.0.0.2, and a bastion
    // that logs in with a key.
    config
        += QStringLiteral("Host %1-lookalike\n  HostName 127.0.0.1\n  Port %2\n  User %1\n").arg(user).arg(hop.port())
        + settings
        + QStringLiteral("Host %1-lookalike-2\n  HostName 127.0.0.2\n  Port %2\n  User %1\n").arg(user).arg(hop.port())
        + settings
        + QStringLiteral("Host %1-bastion\n  HostName 127.0.0.1\n  Port %2\n  User %1\n  UserKnownHostsFile %3\n"
                         "  IdentityFile %4\n  IdentitiesOnly yes\n  PreferredAuthentications publickey\n")
              .arg(user)
              .arg(hop.port())
              .arg(knownHosts, clientKey)
        // The entries of the connection command "ssh user@hostname -p port", whose own ssh names the
        // host by its address and so reaches the blocks of the addresses: the first jumps through a
        // look-alike.
        + QStringLiteral("Host %1-command\n  HostName 127.0.0.2\n  Port %2\n  User %1\n"
                         "Host %1-command-plain\n  HostName 127.0.0.3\n  Port %2\n  User %1\n")
              .arg(user)
              .arg(target.port())
        + QStringLiteral("Host 127.0.0.2\n  ProxyJump %1-lookalike-2\n").arg(user) + settings
        + QStringLiteral("  RequestTTY no\n  StdinNull yes\n  RemoteCommand id -un > %1.command\n").arg(proof)
        + QStringLiteral("Host 127.0.0.3\n") + settings
        + QStringLiteral("  RequestTTY no\n  StdinNull yes\n  RemoteCommand id -un > %1.command-plain\n").arg(proof)
        + QStringLiteral("Host 127.0.0.1\n") + settings;
    TestSupport::writeFile(clientConfig, config.toUtf8());

    RealConnection real;
    const QString account = ConnectTest::storePassword(QStringLiteral("hop"), password);
    struct RemovePassword {
        QString account;
        ~RemovePassword() { ConnectTest::removePassword(account); }
    } removePassword { account };

    // Questions nobody answers end without a terminal: ssh gives up.
    qputenv("STANDIN_TTY", "none");
    const auto launch = [&](const QString& name, const QJsonObject& more = {}) {
        QJsonObject fields { { "alias", user + u'-' + name }, { "account", account }, { "command", "e2e" } };
        for (auto field = more.begin(); field != more.end(); ++field) {
            fields.insert(field.key(), field.value());
        }
        real.connector.launch(*HostConnection::fromJson(fields), false);
    };
    const struct {
        const char* name;
        QJsonObject fields;
        bool answered;
    } cases[] = {
        // Straight to the target, by alias and by the predefined command: the account and servers work.
        { "direct", {}, true },
        { "command-plain",
            { { "hostName", "127.0.0.3" }, { "user", user }, { "port", target.port() },
                { "command", ConnectionCommandsProvider::cmdSshHostnameId } },
            true },
        // Through a bastion that needs no password, the target's question is the port's again.
        { "bastion-piped", {}, true },
        { "bastion-jump", {}, true },
        // Through a look-alike hop nobody answers automatically.
        { "jump", {}, false },
        { "piped", {}, false },
        { "piped-alias", {}, false },
        { "jump-user-token", {}, false },
        { "jump-host-token", {}, false },
        { "command",
            { { "hostName", "127.0.0.2" }, { "user", user }, { "port", target.port() },
                { "command", ConnectionCommandsProvider::cmdSshHostnameId } },
            false },
    };
    for (const auto& entry : cases) {
        const QString name = QString::fromLatin1(entry.name);
        launch(name, entry.fields);
        if (entry.answered) {
            EXPECT_EQ(TestSupport::readFile(proof + u'.' + name).trimmed(), user.toUtf8()) << entry.name;
            EXPECT_FALSE(real.provider.isArmed(account)) << entry.name;
        } else {
            EXPECT_FALSE(QFile::exists(proof + u'.' + name)) << entry.name;
            EXPECT_TRUE(real.provider.isArmed(account)) << entry.name;
        }
        EXPECT_FALSE(hop.log().contains("Accepted password")) << entry.name << ": " << hop.log().toStdString();
    }
    qunsetenv("STANDIN_TTY");
    EXPECT_TRUE(hop.log().contains("Accepted publickey for " + user.toUtf8())) << hop.log().toStdString();
    EXPECT_TRUE(hop.log().contains("Failed password for " + user.toUtf8()))
        << "the look-alike hops were asked: " << hop.log().toStdString();
    EXPECT_TRUE(real.told.isEmpty()) << real.told.join(u'\n').toStdString();
}

} // namespace
