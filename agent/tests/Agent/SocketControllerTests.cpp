#include "../support/AgentClient.h"
#include "../support/KeyStoreFixture.h"

#include "agent/SocketController.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <future>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

const QByteArray noIdentities("\0\0\0\5\x0c\0\0\0\0", 9);

QByteArray frame(int number, const QByteArray& contents = {})
{
    return AgentClient::frame(QByteArray(1, char(number)) + contents);
}

// A keyring without keys, so that the answers do not depend on what other tests keep in the real one.
class EmptyKeychain : public Keychain {
public:
    Status copyMatchingKeys(const KeyQuery&, QList<KeyItem>& result) override
    {
        result.clear();
        return Statuses::itemNotFound;
    }
};

class SocketControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("socket.ssh"));
        m_controller = makeController(m_path);
    }

    std::unique_ptr<SocketController> makeController(const QString& path)
    {
        return std::make_unique<SocketController>(path, m_service, m_keychain);
    }

    EmptyKeychain m_keychain;
    KeyStoreService m_service { QString::fromLatin1(Keychain::keyTypeECSECPrimeRandom), &m_keychain };

    // Runs client work on another thread while this one serves; the agent runs on this thread only.
    template <typename Work> auto withClient(Work work)
    {
        auto result = std::async(std::launch::async, work);
        const bool finished = TestSupport::waitUntil([&] { return result.wait_for(0s) == std::future_status::ready; });
        EXPECT_TRUE(finished) << "client did not finish";
        return result.get();
    }

    // Sends the chunks with short pauses in between (so that the agent reads them one by one) and
    // collects exactly expectedSize bytes of answers.
    QByteArray exchange(const QList<QByteArray>& chunks, qsizetype expectedSize)
    {
        return withClient([&] {
            AgentClient client(m_path);
            for (const QByteArray& chunk : chunks) {
                client.send(chunk);
                QThread::msleep(20);
            }
            QByteArray answers;
            while (answers.size() < expectedSize) {
                const std::optional<QByteArray> answer = client.readFrame();
                if (!answer) {
                    break;
                }
                answers += *answer;
            }
            return answers;
        });
    }

    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<SocketController> m_controller;
};

struct FramingCase {
    const char* name;
    QList<QByteArray> chunks;
    QByteArray answers;
};

class SocketControllerFraming : public SocketControllerTest, public ::testing::WithParamInterface<FramingCase> { };

TEST_P(SocketControllerFraming, AnswersEveryRequestInOrder)
{
    const FramingCase& c = GetParam();
    EXPECT_EQ(exchange(c.chunks, c.answers.size()).toHex(' '), c.answers.toHex(' '));
}

QList<QByteArray> bytewise(const QByteArray& data)
{
    QList<QByteArray> chunks;
    for (char byte : data) {
        chunks.append(QByteArray(1, byte));
    }
    return chunks;
}

const QByteArray failure = AgentClient::failureAnswer();
const QByteArray longRefused = frame(27, QByteArray(5000, 'x'));

INSTANTIATE_TEST_SUITE_P(Cases, SocketControllerFraming,
    ::testing::Values(
        FramingCase { "lengthFieldSplit", { QByteArray("\0\0", 2), QByteArray("\0\1\x0b", 3) }, noIdentities },
        FramingCase { "bodySplit", { longRefused.left(2000), longRefused.mid(2000) }, failure },
        FramingCase { "byteByByte", bytewise(frame(11)), noIdentities },
        FramingCase { "twoInOneWrite", { frame(11) + frame(27) }, noIdentities + failure },
        FramingCase { "pipelinedThenHalf",
            { frame(11) + frame(12) + frame(11) + longRefused.left(10), longRefused.mid(10) },
            noIdentities + failure + noIdentities + failure },
        FramingCase { "emptyMessage", { QByteArray(4, '\0') + frame(11) }, failure + noIdentities },
        FramingCase { "requestsAfterGarbage", { QByteArray("\0\0\0\4abcd", 8) + frame(11) }, failure + noIdentities },
        // More than one turn's worth in one write: the rest waits for later turns, in order.
        FramingCase { "backlogOverSeveralTurns", { (frame(11) + frame(27) + frame(27)).repeated(30) },
            (noIdentities + failure + failure).repeated(30) }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SocketControllerTest, RefusedRequestsKeepTheConnectionUsable)
{
    const bool allAnswered = withClient([&] {
        AgentClient client(m_path);
        for (int number : { 17, 18, 19, 20, 21, 22, 23, 25, 26, 27, 0, 1, 9, 12, 14, 255 }) {
            if (client.request(QByteArray(1, char(number)) + "some contents") != failure
                || client.request(AgentClient::identitiesRequestBody()) != noIdentities) {
                return false;
            }
        }
        return true;
    });
    EXPECT_TRUE(allAnswered);
}

TEST_F(SocketControllerTest, LengthOverTheLimitClosesBeforeTheBody)
{
    const bool closed = withClient([&] {
        AgentClient client(m_path);
        client.send(AgentClient::uint32(SocketController::maxMessageLength + 1));
        return client.waitClosed();
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(exchange({ frame(11) }, noIdentities.size()), noIdentities);
}

TEST_F(SocketControllerTest, LengthAtTheLimitIsServed)
{
    const QByteArray largest = frame(27, QByteArray(SocketController::maxMessageLength - 1, 'x'));
    EXPECT_EQ(exchange({ largest, frame(11) }, failure.size() + noIdentities.size()), failure + noIdentities);
}

TEST_F(SocketControllerTest, IdleAndHalfFinishedClientsBlockNobody)
{
    const bool served = withClient([&] {
        AgentClient idle(m_path);
        AgentClient half(m_path);
        half.send(frame(27, QByteArray(100, 'x')).left(50));
        AgentClient other(m_path);
        if (other.request(AgentClient::identitiesRequestBody()) != noIdentities) {
            return false;
        }
        half.close();
        return other.request(AgentClient::identitiesRequestBody()) == noIdentities
            && idle.request(AgentClient::identitiesRequestBody()) == noIdentities;
    });
    EXPECT_TRUE(served);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return m_controller->connectionCount() == 0; }));
}

TEST_F(SocketControllerTest, ClientGoneBeforeItsAnswersStopsNothing)
{
    // Everything is sent and the connection closed before the agent runs: its answers then go to a
    // closed connection, which must not raise SIGPIPE. D-Bus libraries ignore SIGPIPE for the whole
    // process; put back the default action, which ends the process, for this test.
    const auto previous = std::signal(SIGPIPE, SIG_DFL);
    for (int round = 0; round < 3; ++round) {
        AgentClient client(m_path);
        QByteArray requests;
        // Refused requests: answered without the keyring, whose library changes the SIGPIPE action.
        for (int i = 0; i < 2000; ++i) {
            requests += frame(27);
        }
        ASSERT_TRUE(client.send(requests));
    }
    TestSupport::waitUntil([&] { return false; }, 300ms);
    std::signal(SIGPIPE, previous);
    EXPECT_EQ(m_controller->connectionCount(), 0u);
    EXPECT_EQ(exchange({ frame(11) }, noIdentities.size()), noIdentities);
}

TEST_F(SocketControllerTest, PeersOfOtherUsersAreRefusedUnread)
{
    if (::getuid() != 0) {
        GTEST_SKIP() << "needs root to connect as another user";
    }
    // The file mode alone would already keep others out; open it to reach the credential check.
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(m_path).constData(), 0666), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(3);
        }
        AgentClient client(m_path);
        if (!client.isConnected()) {
            ::_exit(2);
        }
        client.send(frame(11));
        ::_exit(client.waitClosed() ? 0 : 1);
    }
    int status = -1;
    TestSupport::waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: answered, 2: cannot connect, 3: cannot change user";
}

TEST_F(SocketControllerTest, SocketIsPrivateAndReplacesAStaleOne)
{
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(m_path).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    m_controller.reset();
    ASSERT_TRUE(QFile::exists(m_path)) << "the socket file stays after the controller";
    m_controller = makeController(m_path);
    EXPECT_EQ(exchange({ frame(11) }, noIdentities.size()), noIdentities);
}

// The bytes waiting to be read on a socket.
int queuedBytes(int fd)
{
    int count = 0;
    return ::ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

// Runs one pass of the event loop at a time until the predicate holds; false when it still does not after
// the time limit.
bool spinUntil(const std::function<bool()>& predicate)
{
    const QDeadlineTimer deadline(TestSupport::hangCap);
    while (!predicate()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents();
    }
    return true;
}

class SocketControllerFairness : public KeyStoreFixture { };

// While one client's thousands of pipelined sign requests are answered (each after a round trip to the
// keyring), another client's request is answered within a few turns: counted in the first client's
// answers, not in time. The first client reads nothing until then, so every answer it has been sent waits
// in its socket.
TEST_F(SocketControllerFairness, APipelinedBacklogLetsAnotherClientInAfterAFewAnswers)
{
    const Key key = createKey(QStringLiteral("fair"));
    const QByteArray blob = key.publicKey.openSSHKeyData();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("socket.ssh"));
    SocketController controller(path);
    AgentClient busy(path);
    // Listed and loaded: from now on the key signs on the controller's thread.
    auto loaded = std::async(
        std::launch::async, [&] { return busy.identities().size() == 1 && busy.sign(blob, "first").has_value(); });
    ASSERT_TRUE(spinUntil([&] { return loaded.wait_for(0s) == std::future_status::ready; }));
    ASSERT_TRUE(loaded.get());

    constexpr int backlog = 5000;
    QByteArray requests;
    for (int i = 0; i < backlog; ++i) {
        requests += AgentClient::frame(AgentClient::signRequestBody(blob, "request " + QByteArray::number(i)));
    }
    auto sending = std::async(std::launch::async, [&] { return busy.send(requests); });
    ASSERT_TRUE(spinUntil([&] { return queuedBytes(busy.fd()) > 0; })) << "the backlog is being answered";
    AgentClient other(path);
    ASSERT_TRUE(other.send(AgentClient::frame(AgentClient::signRequestBody(blob, "other"))));
    ASSERT_TRUE(spinUntil([&] { return queuedBytes(other.fd()) > 0; }));
    const int sentBefore = queuedBytes(busy.fd());

    // The rest of the backlog, read on another thread: every answer in order and valid.
    auto reading = std::async(std::launch::async, [&] {
        std::pair<int, int> answeredBeforeAndValid { 0, 0 };
        int bytes = 0;
        for (int i = 0; i < backlog; ++i) {
            const std::optional<QByteArray> answer = busy.readFrame();
            if (!answer) {
                break;
            }
            bytes += int(answer->size());
            answeredBeforeAndValid.first += bytes <= sentBefore ? 1 : 0;
            const QByteArray data = "request " + QByteArray::number(i);
            answeredBeforeAndValid.second
                += answer->size() > 9 && AgentClient::verify(blob, data, answer->mid(9)) ? 1 : 0;
        }
        return answeredBeforeAndValid;
    });
    ASSERT_TRUE(spinUntil([&] {
        return sending.wait_for(0s) == std::future_status::ready && reading.wait_for(0s) == std::future_status::ready;
    }));
    EXPECT_TRUE(sending.get());
    const auto [answeredBefore, valid] = reading.get();
    EXPECT_EQ(valid, backlog);
    EXPECT_GT(answeredBefore, 0);
    // A turn or two of the busy client came first; without turns, its answers up to what its socket and
    // its pending output hold, hundreds or thousands.
    EXPECT_LE(answeredBefore, 8 * SocketController::requestsPerTurn) << "the other client waited for the backlog";
    const std::optional<QByteArray> answer = other.readFrame();
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->size() > 9 && AgentClient::verify(blob, "other", answer->mid(9)));
}

TEST(SocketControllerPath, MustFitAUnixSocketAddress)
{
    QTemporaryDir dir;
    QString folder = dir.path();
    const QString name = QStringLiteral("/s");
    // A folder whose socket path is exactly the longest that fits (107 bytes), then one byte longer.
    folder += QLatin1Char('/') + QString(107 - folder.size() - 1 - name.size(), QLatin1Char('d'));
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_NO_THROW(SocketController(folder + name));
    try {
        SocketController controller(folder + QStringLiteral("/so"));
        FAIL() << "a 108-byte path was accepted";
    } catch (const SocketController::Error& error) {
        EXPECT_TRUE(error.message.contains(QStringLiteral("at most 107 bytes"))) << error.message.toStdString();
    }
}

} // namespace
