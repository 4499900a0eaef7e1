// The agent program against real ssh clients: ssh-add, ssh-keygen -Y and ssh with sshd, plus many
// clients at once, garbage, memory over many requests, the single-instance lock and SIGTERM.

#include "../support/AgentClient.h"
#include "../support/KeyStoreFixture.h"
#include "../support/ProcessMemory.h"
#include "../support/StoppedKeyring.h"
#include "TestPaths.h"

#include "Platform/Foundation/AppPaths.h"
#include "Platform/System/AgentInstance.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <future>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with __SANITIZE_ADDRESS__ and Clang through
// __has_feature(address_sanitizer). The two checks set one flag, which the memory test reads to
// decide whether resident memory can be bounded at all.
constexpr bool addressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool addressSanitizer = true;
#else
constexpr bool addressSanitizer = false;
#endif
#else
constexpr bool addressSanitizer = false;
#endif

// Collects what a child process left behind. exitCode stays -1 when the program could not start or
// did not exit normally, so a crash never looks like a success.
struct ToolResult {
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

// Runs a program with the system environment plus any overrides, feeds it input, and waits up to
// timeoutMs. A program that cannot start comes back with exitCode -1 and a "cannot start" message
// in errors.
ToolResult runTool(const QString& program, const QStringList& arguments, const QMap<QString, QString>& environment = {},
    const QByteArray& input = {}, int timeoutMs = TestSupport::hangCapMs)
{
    QProcess process;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    for (auto it = environment.cbegin(); it != environment.cend(); ++it) {
        variables.insert(it.key(), it.value());
    }
    process.setProcessEnvironment(variables);
    process.start(program, arguments);
    if (!process.waitForStarted(TestSupport::hangCapMs)) {
        return { -1, {}, "cannot start " + program.toUtf8() };
    }
    // Closing the write channel after the input gives the child end-of-file on stdin. ssh-keygen
    // -Y verify reads the message that way, and without it the child would wait for more input
    // until the time-out.
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(timeoutMs);
    ToolResult result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = process.readAllStandardOutput();
    result.errors = process.readAllStandardError();
    return result;
}

QString currentUser()
{
    // getpwuid can return null, for example for a uid with no passwd entry; the result is then an
    // empty user name.
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

// Binds a loopback socket to port 0, because the zeroed address leaves sin_port at 0, so the
// kernel picks a free port; getsockname reads that port back. The socket is closed before
// returning so sshd can bind the port itself. The function returns 0 if bind or getsockname fails.
quint16 freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

// Returns true once something on the loopback address accepts a TCP connection on the port. The
// sshd test polls it to tell when the daemon is ready.
bool acceptsConnections(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

// Each test gets a fresh agent process, started after the key-store fixture sets up its
// environment and stopped before that fixture is torn down. The ordering ensures the agent never
// outlives the store it reads.
class AgentEndToEnd : public KeyStoreFixture {
protected:
    void SetUp() override
    {
        KeyStoreFixture::SetUp();
        // A skipped fixture, for example with no usable keyring, must not start an agent.
        if (IsSkipped()) {
            return;
        }
        m_socket = AppPaths::agentSocketPath();
        startAgent();
    }

    void TearDown() override
    {
        // Some tests already stop the agent themselves, so stopping happens only if it is still
        // running; otherwise the exit checks would run twice.
        if (m_agent.state() != QProcess::NotRunning) {
            stopAgent();
        }
        KeyStoreFixture::TearDown();
    }

    // Launches the agent binary with extra environment variables and forwards its output to the
    // test's own output. Waiting for the process to start is not enough, so it polls until a
    // client can connect on the socket.
    void startAgent(const QMap<QString, QString>& environment = {})
    {
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        for (auto it = environment.cbegin(); it != environment.cend(); ++it) {
            variables.insert(it.key(), it.value());
        }
        m_agent.setProcessEnvironment(variables);
        m_agent.setProcessChannelMode(QProcess::ForwardedChannels);
        m_agent.start(QStringLiteral(VELLORAN_AGENT_PATH), {});
        ASSERT_TRUE(m_agent.waitForStarted(TestSupport::hangCapMs));
        const bool listening = TestSupport::waitUntil([&] { return AgentClient(m_socket).isConnected(); });
        ASSERT_TRUE(listening) << "the agent does not listen on " << m_socket.toStdString();
    }

    // Stops the agent with SIGTERM; it must end on its own with status 0 (under the leak checker
    // too, which turns leaks into a failing status).
    void stopAgent()
    {
        m_agent.terminate();
        const bool finished = m_agent.waitForFinished(TestSupport::hangCapMs);
        if (!finished) {
            // A hung agent is killed so no process outlives the test; `finished` still records the
            // failure for the check below.
            m_agent.kill();
            m_agent.waitForFinished(TestSupport::hangCapMs);
        }
        EXPECT_TRUE(finished);
        EXPECT_EQ(m_agent.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_agent.exitCode(), 0);
    }

    // The environment that points ssh-add, ssh-keygen and similar tools at this agent's socket.
    QMap<QString, QString> agentEnvironment() const { return { { QStringLiteral("SSH_AUTH_SOCK"), m_socket } }; }

    // A key made by the key store's tool, in a process of its own.
    Key createKeyWithTool(const QString& title)
    {
        // The public key is written under the fixture's home, at .ssh/velloran/<title>.pub.
        const QString path = m_home->filePath(QStringLiteral(".ssh/velloran/") + title + QStringLiteral(".pub"));
        const ToolResult created
            = runTool(QStringLiteral(VELLORAN_KEYSTORE_TOOL_PATH), { QStringLiteral("create"), title, path });
        EXPECT_EQ(created.exitCode, 0) << created.errors.constData();
        QByteArray keyId;
        // Reads `list` output as tab-separated lines whose first field is the key id in hex and
        // whose second is the title. The last line with a matching title wins, and keyId stays
        // empty if none matches.
        for (const QByteArray& line :
            runTool(QStringLiteral(VELLORAN_KEYSTORE_TOOL_PATH), { QStringLiteral("list") }).output.split('\n')) {
            const QList<QByteArray> fields = line.split('\t');
            if (fields.size() >= 2 && fields.at(1) == title.toUtf8()) {
                keyId = QByteArray::fromHex(fields.at(0));
            }
        }
        // The id is appended to the fixture's m_createdKeyIds list.
        m_createdKeyIds.append(keyId);
        return Key { title, path, OpenSSHPublicKey(QUrl::fromLocalFile(path)), keyId };
    }

    void deleteKeyWithTool(const Key& key)
    {
        // Deletes through the tool in a separate process, so the agent learns of the deletion only
        // through the key store, not through shared memory in this test.
        const ToolResult deleted = runTool(QStringLiteral(VELLORAN_KEYSTORE_TOOL_PATH),
            { QStringLiteral("delete"), QString::fromLatin1(key.keyId.toHex()) });
        EXPECT_EQ(deleted.exitCode, 0) << deleted.errors.constData();
    }

    QString m_socket;
    QProcess m_agent;
};

TEST_F(AgentEndToEnd, SshAddListsTheStoreKeysWithTheTypeNameAsComment)
{
    // ssh-add -L exits with status 1 when the agent has no identities, which is the state before
    // any key is created.
    EXPECT_EQ(runTool(QStringLiteral("ssh-add"), { QStringLiteral("-L") }, agentEnvironment()).exitCode, 1)
        << "no identities yet";
    const Key key = createKeyWithTool(QStringLiteral("laptop"));
    const ToolResult listed = runTool(QStringLiteral("ssh-add"), { QStringLiteral("-L") }, agentEnvironment());
    ASSERT_EQ(listed.exitCode, 0) << listed.errors.constData();
    const QList<QByteArray> pubFields = TestSupport::readFile(key.publicKeyPath).split(' ');
    ASSERT_GE(pubFields.size(), 2);
    // The listed line must be the key type and base64 from the .pub file, followed by the type
    // name "ecdsa-sha2-nistp256" as its comment.
    EXPECT_EQ(listed.output.trimmed(), pubFields.at(0) + ' ' + pubFields.at(1) + " ecdsa-sha2-nistp256");
}

TEST_F(AgentEndToEnd, SshKeygenSignaturesAllVerify)
{
    const Key key = createKeyWithTool(QStringLiteral("signer"));
    QTemporaryDir work;
    // An allowed_signers line binds the principal "tester" to the key's type and base64, the first
    // two fields of its OpenSSH string.
    const QString allowed = work.filePath(QStringLiteral("allowed_signers"));
    ASSERT_TRUE(
        TestSupport::writeFile(allowed, "tester " + key.publicKey.openSSHString().section(' ', 0, 1).toUtf8() + '\n'));
    constexpr int count = 1000;
    QStringList files;
    for (int i = 0; i < count; ++i) {
        files.append(work.filePath(QStringLiteral("message-%1").arg(i)));
        ASSERT_TRUE(TestSupport::writeFile(files.back(), "message number " + QByteArray::number(i)));
    }
    const ToolResult signing = runTool(QStringLiteral("ssh-keygen"),
        QStringList { QStringLiteral("-q"), QStringLiteral("-Y"), QStringLiteral("sign"), QStringLiteral("-f"),
            key.publicKeyPath, QStringLiteral("-n"), QStringLiteral("file") }
            + files,
        agentEnvironment());
    ASSERT_EQ(signing.exitCode, 0) << signing.errors.constData();

    int verified = 0;
    int shortened = 0;
    for (const QString& file : files) {
        // Verification reads the signed message from stdin, which is why each file's content is
        // passed as the input.
        const ToolResult check = runTool(QStringLiteral("ssh-keygen"),
            { QStringLiteral("-Y"), QStringLiteral("verify"), QStringLiteral("-f"), allowed, QStringLiteral("-I"),
                QStringLiteral("tester"), QStringLiteral("-n"), QStringLiteral("file"), QStringLiteral("-s"),
                file + QStringLiteral(".sig") },
            {}, TestSupport::readFile(file));
        verified += check.exitCode == 0 ? 1 : 0;
        EXPECT_EQ(check.exitCode, 0) << file.toStdString() << ": " << check.errors.constData();

        // The armoured SSHSIG blob ends with the signature string; its mpints must be minimal.
        QByteArray armoured = TestSupport::readFile(file + QStringLiteral(".sig"));
        armoured.replace("-----BEGIN SSH SIGNATURE-----", "").replace("-----END SSH SIGNATURE-----", "");
        const QByteArray blob = QByteArray::fromBase64(armoured.simplified().replace(' ', ""));
        // Skips the six magic bytes and the 4-byte version. The loop then reads 4-byte big-endian
        // lengths followed by that many bytes, giving the blob's string fields.
        qsizetype offset = 6 + 4; // "SSHSIG" and the version
        QList<QByteArray> fields;
        while (offset + 4 <= blob.size()) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(blob.constData() + offset);
            // The first byte is widened to qsizetype before the 24-bit shift, so a length with the
            // top bit set does not go through a negative int.
            const qsizetype length = (qsizetype(bytes[0]) << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
            fields.append(blob.mid(offset + 4, length));
            offset += 4 + length;
        }
        ASSERT_EQ(fields.size(), 5) << "public key, namespace, reserved, hash, signature";
        const QByteArray signature = fields.at(4);
        // Within the signature string, skips the 4-byte length, the 19 bytes of
        // "ecdsa-sha2-nistp256" and the 4-byte length of the inner blob. What remains is r's
        // length, r, s's length and s. For example, with rLength = 33, r is bytes 4 to 36 and s
        // starts at 8 + 33 = 41.
        const QByteArray inner = signature.mid(4 + 19 + 4);
        const int rLength
            = (uchar(inner[0]) << 24) | (uchar(inner[1]) << 16) | (uchar(inner[2]) << 8) | uchar(inner[3]);
        const QByteArray r = inner.mid(4, rLength);
        const QByteArray s = inner.mid(8 + rLength);
        EXPECT_TRUE(AgentClient::isMinimalMpint(r) && AgentClient::isMinimalMpint(s))
            << r.toHex().constData() << ' ' << s.toHex().constData();
        // Counts r and s values under 32 bytes. They are recorded as a test property, so a run
        // shows whether the short encodings were actually exercised.
        shortened += (r.size() < 32 ? 1 : 0) + (s.size() < 32 ? 1 : 0);
    }
    EXPECT_EQ(verified, count);
    RecordProperty("mpints_shorter_than_32_bytes", shortened);
}

TEST_F(AgentEndToEnd, SshLogsIntoSshdWithTheStoreKey)
{
    const QString sshd = QStringLiteral("/usr/sbin/sshd");
    if (!QFileInfo(sshd).isExecutable()) {
        GTEST_SKIP() << "sshd is not installed";
    }
    // As root, sshd needs /run/sshd to exist; the test skips rather than fails there.
    if (::getuid() == 0 && !QFileInfo(QStringLiteral("/run/sshd")).isDir()) {
        GTEST_SKIP() << "sshd cannot start as root without its privilege-separation folder /run/sshd";
    }
    const Key key = createKeyWithTool(QStringLiteral("login"));
    QTemporaryDir server;
    const QString hostKey = server.filePath(QStringLiteral("host_key"));
    ASSERT_EQ(runTool(QStringLiteral("ssh-keygen"),
                  { QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"),
                      QString(), QStringLiteral("-f"), hostKey })
                  .exitCode,
        0);
    const QString authorized = server.filePath(QStringLiteral("authorized_keys"));
    ASSERT_TRUE(TestSupport::writeFile(authorized, key.publicKey.openSSHString().toUtf8() + '\n'));
    // The port is chosen before writing the config, since sshd reads it from there.
    const quint16 port = freeLoopbackPort();
    const QString config = server.filePath(QStringLiteral("sshd_config"));
    // StrictModes no lets sshd accept files in the temporary folder. UsePAM no and the disabled
    // password and keyboard methods leave public key as the only way in. AllowUsers admits only
    // the current user, and PermitRootLogin prohibit-password still allows a key login when the
    // tests run as root.
    ASSERT_TRUE(TestSupport::writeFile(config,
        QStringLiteral("Port %1\nListenAddress 127.0.0.1\nHostKey %2\nPidFile %3\nAuthorizedKeysFile %4\n"
                       "PubkeyAuthentication yes\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                       "UsePAM no\nStrictModes no\nPermitUserRC no\nPermitRootLogin prohibit-password\nAllowUsers %5\n")
            .arg(port)
            .arg(hostKey, server.filePath(QStringLiteral("sshd.pid")), authorized, currentUser())
            .toUtf8()));

    QProcess daemon;
    // -D keeps sshd in the foreground so QProcess tracks it, and -e sends its log to stderr, read
    // later for the failure message.
    daemon.start(sshd, { QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"), config });
    // The wait ends either when the daemon exits or when the port accepts connections. The final
    // state check tells the two outcomes apart.
    const bool started = daemon.waitForStarted(TestSupport::hangCapMs)
        && TestSupport::waitUntil([&] { return daemon.state() != QProcess::Running || acceptsConnections(port); })
        && daemon.state() == QProcess::Running;
    if (!started) {
        daemon.kill();
        daemon.waitForFinished(TestSupport::hangCapMs);
        GTEST_SKIP() << "sshd cannot start here: " << daemon.readAllStandardError().constData();
    }
    // -F /dev/null ignores any user config, and IdentityFile with IdentitiesOnly makes ssh offer
    // only this key through IdentityAgent. BatchMode rules out prompts. The remote command `true`
    // makes exit status 0 mean the login succeeded.
    const ToolResult login = runTool(QStringLiteral("ssh"),
        { QStringLiteral("-F"), QStringLiteral("/dev/null"), QStringLiteral("-T"), QStringLiteral("-o"),
            QStringLiteral("IdentityAgent=") + m_socket, QStringLiteral("-o"),
            QStringLiteral("IdentityFile=") + key.publicKeyPath, QStringLiteral("-o"),
            QStringLiteral("IdentitiesOnly=yes"), QStringLiteral("-o"), QStringLiteral("StrictHostKeyChecking=no"),
            QStringLiteral("-o"), QStringLiteral("UserKnownHostsFile=/dev/null"), QStringLiteral("-o"),
            QStringLiteral("GlobalKnownHostsFile=/dev/null"), QStringLiteral("-o"), QStringLiteral("BatchMode=yes"),
            QStringLiteral("-o"), QStringLiteral("LogLevel=ERROR"), QStringLiteral("-p"), QString::number(port),
            QStringLiteral("-l"), currentUser(), QStringLiteral("127.0.0.1"), QStringLiteral("true") },
        {}, {}, 60000);
    // The daemon is stopped before the check so its stderr is complete when it is printed with a
    // failure.
    daemon.terminate();
    daemon.waitForFinished(TestSupport::hangCapMs);
    EXPECT_EQ(login.exitCode, 0) << login.errors.constData() << "\nsshd: " << daemon.readAllStandardError().constData();
}

TEST_F(AgentEndToEnd, EverythingButListingAndSigningIsRefused)
{
    createKeyWithTool(QStringLiteral("listed"));
    const QMap<QString, QString> environment = agentEnvironment();
    // Deleting all identities must fail: keys come only from the store.
    EXPECT_NE(runTool(QStringLiteral("ssh-add"), { QStringLiteral("-D") }, environment).exitCode, 0);

    QTemporaryDir work;
    const QString fileKey = work.filePath(QStringLiteral("id_ed25519"));
    ASSERT_EQ(runTool(QStringLiteral("ssh-keygen"),
                  { QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"),
                      QString(), QStringLiteral("-f"), fileKey })
                  .exitCode,
        0);
    // Adding a key from a file must fail as well.
    EXPECT_NE(runTool(QStringLiteral("ssh-add"), { fileKey }, environment).exitCode, 0);

    // Lock and unlock ask for a password: give it through an askpass program.
    const QString askpass = work.filePath(QStringLiteral("askpass"));
    // The askpass script prints a fixed password. SSH_ASKPASS_REQUIRE=force makes ssh-add use it
    // even without a terminal, and DISPLAY is set for the same reason.
    ASSERT_TRUE(TestSupport::writeFile(askpass, "#!/bin/sh\necho secret\n"));
    QFile::setPermissions(askpass, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QMap<QString, QString> asking = environment;
    asking.insert(QStringLiteral("SSH_ASKPASS"), askpass);
    asking.insert(QStringLiteral("SSH_ASKPASS_REQUIRE"), QStringLiteral("force"));
    asking.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
    const ToolResult locked = runTool(QStringLiteral("ssh-add"), { QStringLiteral("-x") }, asking);
    EXPECT_NE(locked.exitCode, 0);
    // The exact message shows that the agent refused the request, not that ssh-add failed before
    // asking.
    EXPECT_TRUE(locked.errors.contains("Failed to lock agent")) << locked.errors.constData();
    const ToolResult unlocked = runTool(QStringLiteral("ssh-add"), { QStringLiteral("-X") }, asking);
    EXPECT_NE(unlocked.exitCode, 0);
    EXPECT_TRUE(unlocked.errors.contains("Failed to unlock agent")) << unlocked.errors.constData();

    // On one connection: every refusal leaves it usable for the next request.
    AgentClient client(m_socket);
    // Raw request bodies sent over one connection. Each must get the failure answer, and the
    // connection must still list the single key right after.
    const QList<QByteArray> refused { QByteArray(1, char(27)) + AgentClient::string("query"),
        QByteArray(1, char(27)) + AgentClient::string("session-bind@openssh.com"),
        QByteArray(1, char(22)) + AgentClient::string("pw"), QByteArray(1, char(23)) + AgentClient::string("pw"),
        QByteArray(1, char(19)), QByteArray(1, char(99)), QByteArray(1, char(0)), QByteArray(1, char(200)) + "junk" };
    for (const QByteArray& body : refused) {
        EXPECT_EQ(client.request(body), AgentClient::failureAnswer()) << body.toHex().constData();
        EXPECT_EQ(client.identities().size(), 1);
    }
    // A fresh ssh-add connection still works after all the refusals.
    EXPECT_EQ(runTool(QStringLiteral("ssh-add"), { QStringLiteral("-L") }, environment).exitCode, 0);
}

TEST_F(AgentEndToEnd, HundredClientsAtOnceGetTheirOwnSignatures)
{
    // One hundred threads, each with its own connection, sign 100 distinct messages. Verifying
    // each signature against its own message catches any answer delivered to the wrong client. The
    // expected total is 100 × 100 = 10,000 good signatures.
    const Key key = createKeyWithTool(QStringLiteral("busy"));
    const QByteArray blob = key.publicKey.openSSHKeyData();
    constexpr int clients = 100;
    constexpr int requests = 100;
    std::atomic<int> good { 0 };
    std::atomic<int> bad { 0 };
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            AgentClient client(m_socket);
            // If listing fails, all of that client's requests count as bad, so the totals still
            // add up to 10,000.
            if (client.identities().size() != 1) {
                bad += requests;
                return;
            }
            for (int i = 0; i < requests; ++i) {
                const QByteArray data = "client " + QByteArray::number(c) + " request " + QByteArray::number(i);
                const std::optional<QByteArray> signature = client.sign(blob, data);
                (signature && AgentClient::verify(blob, data, *signature) ? good : bad)++;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(good.load(), clients * requests);
    EXPECT_EQ(bad.load(), 0);
}

TEST_F(AgentEndToEnd, DeletedKeyNeverSigns)
{
    // Five rounds, each with a new key, a new connection and one deletion.
    for (int round = 0; round < 5; ++round) {
        const Key key = createKeyWithTool(QStringLiteral("short-lived-%1").arg(round));
        AgentClient client(m_socket);
        ASSERT_FALSE(client.identities().isEmpty());
        ASSERT_TRUE(client.sign(key.publicKey.openSSHKeyData(), "while it exists").has_value());
        deleteKeyWithTool(key);
        // No identities request in between: the loaded key itself must not sign any more.
        EXPECT_FALSE(client.sign(key.publicKey.openSSHKeyData(), "after deletion").has_value()) << "round " << round;
    }
}

// One request on a connection of its own, on a thread of its own: the answer, how long it took and when
// it came.
struct TimedAnswer {
    // Empty when the request got no answer.
    std::optional<QByteArray> answer;
    qint64 milliseconds = 0;
    // A steady-clock time taken on each thread, so answers from different threads can be ordered.
    std::chrono::steady_clock::time_point answeredAt;
};

// std::launch::async runs each request on its own thread at once. The socket and body are captured
// by value, so the lambda outlives the caller's arguments. The client is constructed with 60s.
std::future<TimedAnswer> askAlone(const QString& socket, const QByteArray& body)
{
    return std::async(std::launch::async, [socket, body] {
        AgentClient client(socket, 60s);
        QElapsedTimer timer;
        timer.start();
        TimedAnswer result;
        result.answer = client.request(body);
        result.milliseconds = timer.elapsed();
        result.answeredAt = std::chrono::steady_clock::now();
        return result;
    });
}

TEST_F(AgentEndToEnd, HungKeyringDaemonHoldsUpNoClient)
{
    const Key key = createKeyWithTool(QStringLiteral("patient"));
    const QByteArray blob = key.publicKey.openSSHKeyData();
    // Listed and loaded while the keyring answers.
    AgentClient client(m_socket);
    ASSERT_EQ(client.identities().size(), 1);
    ASSERT_TRUE(client.sign(blob, "before").has_value());

    {
        // While `stopped` lives, the keyring daemon does not answer; after the block the test
        // expects it to answer again.
        const StoppedKeyring stopped;
        ASSERT_TRUE(stopped.isStopped()) << "the keyring daemon cannot be found or stopped";
        // Every keyring call ends at its time limit (5 s) with a failure: the loaded key is not used
        // without asking the keyring, and the list comes back empty. Nobody waits for another client.
        std::future<TimedAnswer> signing = askAlone(m_socket, AgentClient::signRequestBody(blob, "while stopped"));
        // The pause lets the sign request reach the agent and start its keyring call before the
        // other two requests arrive.
        QThread::msleep(200);
        std::future<TimedAnswer> listing = askAlone(m_socket, AgentClient::identitiesRequestBody());
        // This request needs no keyring, so it should be answered while the sign request is still
        // waiting.
        std::future<TimedAnswer> refused = askAlone(m_socket, QByteArray(1, char(27)) + AgentClient::string("query"));
        const TimedAnswer signAnswer = signing.get();
        const TimedAnswer listAnswer = listing.get();
        const TimedAnswer refusal = refused.get();

        // Without the time limit a keyring call waits for D-Bus's own time-out of 25 s.
        EXPECT_EQ(signAnswer.answer, AgentClient::failureAnswer());
        // The answer must take longer than about 4 s, close to the 5-second keyring limit, yet
        // well under D-Bus's own 25-second time-out.
        EXPECT_LT(signAnswer.milliseconds, 20000);
        EXPECT_GT(signAnswer.milliseconds, 4000) << "answered before the keyring call's time limit: was it stopped?";
        // The same nine bytes the next tests expect with no keys listed. Here they show that the
        // listing failed cleanly instead of hanging.
        EXPECT_EQ(listAnswer.answer, QByteArray("\0\0\0\5\x0c\0\0\0\0", 9));
        EXPECT_LT(listAnswer.milliseconds, 20000);
        EXPECT_EQ(refusal.answer, AgentClient::failureAnswer());
        // Comparing completion times across threads shows the agent did not serialize the
        // keyring-free request behind the blocked one.
        EXPECT_LT(refusal.answeredAt, signAnswer.answeredAt)
            << "a request that needs no keyring waited for one that does";
    }

    // The daemon answers again: so does the agent, on the connection that was open all along.
    EXPECT_EQ(client.identities().size(), 1);
    const std::optional<QByteArray> signature = client.sign(blob, "after");
    ASSERT_TRUE(signature.has_value());
    EXPECT_TRUE(AgentClient::verify(blob, "after", *signature));
}

TEST_F(AgentEndToEnd, KeyringDaemonGoneHoldsUpNoClient)
{
    const Key key = createKeyWithTool(QStringLiteral("orphaned"));
    const QByteArray blob = key.publicKey.openSSHKeyData();
    AgentClient client(m_socket);
    ASSERT_EQ(client.identities().size(), 1);
    ASSERT_TRUE(client.sign(blob, "before").has_value());

    // The keyring daemon's pid, which must exist before it can be replaced.
    const pid_t daemon = StoppedKeyring::daemonPid();
    ASSERT_GT(daemon, 0);
    // The bus starts a new daemon in its own environment, which still names the real home folder: give
    // it the session's keyring folders, so that the new daemon serves the same keyring files.
    ASSERT_TRUE(StoppedKeyring::shareEnvironmentForActivation(daemon));
    ASSERT_EQ(::kill(daemon, SIGTERM), 0);
    // Waits until the pid changes, either to a new daemon or to none.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return StoppedKeyring::daemonPid() != daemon; }))
        << "the keyring daemon does not end";
    // The bus starts a new daemon on the next call; its keyring is locked and it cannot ask for the
    // password. The agent answers in time and signs nothing.
    std::future<TimedAnswer> signing = askAlone(m_socket, AgentClient::signRequestBody(blob, "while gone"));
    std::future<TimedAnswer> listing = askAlone(m_socket, AgentClient::identitiesRequestBody());
    const TimedAnswer signAnswer = signing.get();
    const TimedAnswer listAnswer = listing.get();
    // Unlocking is retried until it succeeds or the wait gives up, since the new daemon may not be
    // ready at once.
    const bool unlocked = TestSupport::waitUntil([] { return StoppedKeyring::unlockLoginCollection(); });

    // Without the time limit a keyring call waits for D-Bus's own time-out of 25 s.
    EXPECT_EQ(signAnswer.answer, AgentClient::failureAnswer());
    EXPECT_LT(signAnswer.milliseconds, 20000);
    ASSERT_TRUE(listAnswer.answer.has_value());
    // Byte 4 is the first body byte after the 4-byte length; 12 marks an identities answer,
    // whatever it lists.
    EXPECT_EQ(listAnswer.answer->mid(4, 1), QByteArray(1, char(12))) << "an identities answer";
    EXPECT_LT(listAnswer.milliseconds, 20000);
    ASSERT_TRUE(unlocked) << "no keyring answers any more; later tests of this session fail";
    EXPECT_EQ(client.identities().size(), 1);
    const std::optional<QByteArray> signature = client.sign(blob, "after");
    ASSERT_TRUE(signature.has_value());
    EXPECT_TRUE(AgentClient::verify(blob, "after", *signature));
    // By a process of its own: this one's first keyring call still goes to the daemon that ended.
    deleteKeyWithTool(key);
}

TEST_F(AgentEndToEnd, GarbageNeverStopsTheAgent)
{
    createKeyWithTool(QStringLiteral("sturdy"));
    // A fixed seed makes every run send the same garbage.
    QRandomGenerator random(20261212);
    for (int round = 0; round < 300; ++round) {
        AgentClient client(m_socket, 5s);
        // Between 1 and 599 random bytes.
        QByteArray garbage(random.bounded(1, 600), Qt::Uninitialized);
        for (char& byte : garbage) {
            byte = char(random.bounded(256));
        }
        // Half the rounds carry a plausible length field, so the body reaches the parser.
        if (round % 2 == 0) {
            garbage = AgentClient::frame(QByteArray(1, char(round % 3 == 0 ? 13 : random.bounded(256))) + garbage);
        }
        client.send(garbage);
        // The answer, or the lack of one within 5 s, is ignored; only the agent's survival
        // matters.
        client.readFrame();
    }
    AgentClient client(m_socket);
    // After 300 rounds, a new connection still lists the one key, and the process has not exited.
    EXPECT_EQ(client.identities().size(), 1);
    EXPECT_EQ(m_agent.state(), QProcess::Running);
}

TEST_F(AgentEndToEnd, MemoryStaysFlatOverManyRequests)
{
    // Restart the agent without the address checker's quarantine, which on its own holds freed memory.
    stopAgent();
    const QString asan = qEnvironmentVariable("ASAN_OPTIONS");
    // Appends to any existing ASAN_OPTIONS with a colon. "detect_leaks=1" becomes
    // "detect_leaks=1:quarantine_size_mb=0"; an empty value gives the option alone.
    startAgent({ { QStringLiteral("ASAN_OPTIONS"), asan + (asan.isEmpty() ? "" : ":") + "quarantine_size_mb=0" } });
    const Key key = createKeyWithTool(QStringLiteral("steady"));
    const QByteArray blob = key.publicKey.openSSHKeyData();

    // Per batch of 100 pipelined requests: one listing, 20 signatures and 79 refused or broken requests.
    QByteArray batch = AgentClient::frame(AgentClient::identitiesRequestBody());
    for (int i = 0; i < 20; ++i) {
        batch += AgentClient::frame(AgentClient::signRequestBody(blob, "data " + QByteArray::number(i)));
    }
    // Even values of i give 40 bodies of one byte plus 200 'k's; odd values give 39 short bodies.
    // With the listing and 20 signatures, that makes exactly 100 frames.
    for (int i = 0; i < 79; ++i) {
        batch
            += AgentClient::frame(i % 2 == 0 ? QByteArray(1, char(17)) + QByteArray(200, 'k') : QByteArray("\x63junk"));
    }
    // 20,000 requests to warm up (allocator pools, the keyring connection), then 100,000 measured.
    AgentClient client(m_socket, 60s);
    long afterWarmUp = 0;
    // 1200 rounds × 100 = 120,000 requests. Round 199 closes the first 20,000, and the remaining
    // 1000 rounds make the measured 100,000.
    for (int round = 0; round < 1200; ++round) {
        ASSERT_TRUE(client.send(batch));
        // All 100 answers are read before the next batch is sent, so each round is pipelined but
        // never leaves answers unread.
        for (int answer = 0; answer < 100; ++answer) {
            ASSERT_TRUE(client.readFrame().has_value()) << "round " << round;
        }
        if (round == 199) {
            afterWarmUp = residentKiB(m_agent.processId());
        }
    }
    const long atEnd = residentKiB(m_agent.processId());
    RecordProperty("rss_kib_after_warm_up", int(afterWarmUp));
    RecordProperty("rss_kib_after_100000_more_requests", int(atEnd));
    if (addressSanitizer) {
        // The checker's own bookkeeping grows with every allocation; a leak shows instead as a failing
        // exit status when the agent stops (see TearDown).
        std::fprintf(
            stderr, "resident memory %ld KiB -> %ld KiB (address sanitizer build: not bounded)\n", afterWarmUp, atEnd);
    } else {
        // Growth after warm-up must stay under 1024 KiB.
        EXPECT_LT(atEnd - afterWarmUp, 1024)
            << "resident memory grew from " << afterWarmUp << " KiB to " << atEnd << " KiB";
    }
}

TEST_F(AgentEndToEnd, SecondAgentLeavesTheFirstOnesSocketAlone)
{
    struct stat before = {};
    // The socket's inode is recorded so the test can tell whether the second agent removed or
    // recreated the file.
    ASSERT_EQ(::stat(QFile::encodeName(m_socket).constData(), &before), 0);
    const ToolResult second = runTool(QStringLiteral(VELLORAN_AGENT_PATH), {});
    // The second agent must exit with status 1 and name the running one as the reason.
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_TRUE(second.errors.contains("Another agent is running")) << second.errors.constData();
    struct stat after = {};
    ASSERT_EQ(::stat(QFile::encodeName(m_socket).constData(), &after), 0);
    // The same inode means the socket file the first agent listens on was not replaced.
    EXPECT_EQ(before.st_ino, after.st_ino);
    AgentClient client(m_socket);
    // The first agent still answers on that socket.
    EXPECT_EQ(client.request(AgentClient::identitiesRequestBody()), QByteArray("\0\0\0\5\x0c\0\0\0\0", 9));
}

TEST_F(AgentEndToEnd, StopsCleanlyOnSigtermAndTheNextOneTakesOver)
{
    const QString pidFile = AppPaths::agentPidFilePath();
    // The running agent must be found both through an explicit pid file and program path and
    // through the defaults.
    EXPECT_EQ(AgentInstance::runningPid(pidFile, QStringLiteral(VELLORAN_AGENT_PATH)), m_agent.processId());
    EXPECT_EQ(AgentInstance::runningPid(), m_agent.processId()) << "found by its default pid file and name";
    // An idle connection kept open checks that stopping also closes the connections the agent has
    // open.
    AgentClient idle(m_socket);
    ASSERT_TRUE(AgentInstance::stop());
    ASSERT_TRUE(m_agent.waitForFinished(TestSupport::hangCapMs));
    EXPECT_EQ(m_agent.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_agent.exitCode(), 0);
    EXPECT_TRUE(idle.waitClosed());
    EXPECT_FALSE(AgentInstance::isRunning());
    // The stopped agent leaves its pid file reading back empty.
    EXPECT_TRUE(TestSupport::readFile(pidFile).isEmpty());

    // A new agent must start on the same socket path, proving nothing left behind blocks it.
    startAgent();
    AgentClient client(m_socket);
    EXPECT_EQ(client.request(AgentClient::identitiesRequestBody()), QByteArray("\0\0\0\5\x0c\0\0\0\0", 9));
}

TEST(AgentStartUp, SocketPathTooLongIsRefusedClearly)
{
    TestSupport::TempHome home;
    // A folder name of 120 'x' characters pushes the socket path past the 107-byte limit on a Unix
    // socket path.
    const QString dataHome = home.filePath(QString(120, QLatin1Char('x')));
    const ToolResult result = runTool(
        QStringLiteral(VELLORAN_AGENT_PATH), {}, { { QStringLiteral("XDG_DATA_HOME"), dataHome } }, {}, 30000);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.errors.contains("at most 107 bytes")) << result.errors.constData();
    // The refused agent must create no socket under the over-long data folder.
    EXPECT_FALSE(QFileInfo::exists(dataHome + QStringLiteral("/org.quorvex.osx.velloran.agent/socket.ssh")));
}

} // namespace
