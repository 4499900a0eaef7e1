/*
 * Tests a passphrase port: a Unix socket where a client sends an account name and gets back that
 * account's stored password, or an empty reply. The fixture makes a private runtime folder, a
 * KeychainAccessor whose owner authenticator refuses by default, and a PassphraseProvider
 * listening in that folder, then stores two passwords in the Secret Service. Arming an account
 * lets one request for it be answered without asking the owner. Any other request goes to the
 * authenticator, whose outcome decides the reply. The tests cover lapsed arming, a dialog nobody
 * answers, malformed or slow requests, peers of another user, taking over a socket path, and how
 * the port's path is chosen.
 */
#include "Connect/PassphraseProvider.h"
#include "ConnectTestSupport.h"

#include "VelloranCore/Keys/KeychainAccessor.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using ConnectTest::FakeAuthenticator;
using ConnectTest::request;
using Outcome = OwnerAuthenticator::Outcome;

namespace {

class PasswordPort : public ::testing::Test {
protected:
    // The runtime folder is limited to its owner before the provider creates its socket in it, and
    // the passwords are stored only once the port is listening.
    void SetUp() override
    {
        if (!ConnectTest::keyringAvailable()) {
            GTEST_SKIP() << "no Secret Service: run through scripts/with-test-session.sh";
        }
        ASSERT_TRUE(runtime.isValid());
        ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
        path = runtime.filePath(QString::fromLatin1(PassphraseProvider::portName));
        // Refusal is the default, so any request that reaches the owner gets an empty reply until
        // a test sets the outcome to granted.
        authenticator = std::make_shared<FakeAuthenticator>(Outcome::denied);
        // The provider keeps a raw pointer to the accessor, so the accessor must outlive it.
        // Members are destroyed in reverse order, so provider goes before accessor.
        accessor = std::make_unique<KeychainAccessor>(nullptr, authenticator);
        provider = std::make_unique<PassphraseProvider>(path, accessor.get());
        ASSERT_TRUE(provider->isListening()) << provider->errorString().toStdString();
        // The quotes, the "$(y)" and the non-ASCII letter make the byte-exact comparisons fail if
        // the answer is reencoded, trimmed or otherwise altered.
        account = ConnectTest::storePassword(QStringLiteral("web"), QStringLiteral("s3cr\u00E9t 'x' $(y)"));
        other = ConnectTest::storePassword(QStringLiteral("db"), QStringLiteral("other"));
    }
    void TearDown() override
    {
        // The port is closed before the stored passwords are removed. Empty names are skipped,
        // because SetUp may have stopped before storing them.
        provider.reset();
        for (const QString& stored : { account, other }) {
            if (!stored.isEmpty()) {
                ConnectTest::removePassword(stored);
            }
        }
    }

    // A failed connection yields "<unreachable>", so it can never be mistaken for the empty reply
    // of a refusal.
    QByteArray ask(const QString& name) { return request(path, name.toUtf8()).value_or("<unreachable>"); }

    QTemporaryDir runtime;
    QString path;
    std::shared_ptr<FakeAuthenticator> authenticator;
    std::unique_ptr<KeychainAccessor> accessor;
    std::unique_ptr<PassphraseProvider> provider;
    QString account;
    QString other;
};

TEST_F(PasswordPort, ArmedAccountIsAnsweredOnceWithoutAskingTheOwner)
{
    struct stat status = {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    // The 07777 mask drops the file-type bits and keeps permissions plus setuid, setgid and
    // sticky, so only an exact 0600 passes.
    EXPECT_EQ(status.st_mode & 07777, 0600u);

    provider->arm(account);
    EXPECT_EQ(ask(account), QStringLiteral("s3cr\u00E9t 'x' $(y)").toUtf8());
    EXPECT_EQ(authenticator->questions, 0);
    EXPECT_FALSE(provider->isArmed(account));

    // Spent: the same account again needs the owner, who refuses here.
    EXPECT_EQ(ask(account), QByteArray());
    // A spent arming sends the request to the owner. The count goes from 0 to 1 here and to 2
    // after the granted retry.
    EXPECT_EQ(authenticator->questions, 1);
    authenticator->outcome = Outcome::granted;
    EXPECT_EQ(ask(account), QStringLiteral("s3cr\u00E9t 'x' $(y)").toUtf8());
    EXPECT_EQ(authenticator->questions, 2);
}

TEST_F(PasswordPort, AnotherAccountNeedsTheOwnerAndEachArmingServesItsOwnRequest)
{
    provider->arm(account);
    // A request for a different account is refused by the owner and leaves the arming of the armed
    // account in place.
    EXPECT_EQ(ask(other), QByteArray());
    EXPECT_EQ(authenticator->questions, 1);
    // The stranger's request did not spend the connection's arming.
    EXPECT_TRUE(provider->isArmed(account));
    EXPECT_FALSE(provider->isArmed(other));

    // Two hosts connected one right after the other: both are armed before either ssh asks, and
    // each gets its password, in either order.
    provider->arm(other);
    EXPECT_EQ(ask(other), QByteArray("other"));
    EXPECT_EQ(ask(account), QStringLiteral("s3cr\u00E9t 'x' $(y)").toUtf8());
    // The count stays at 1: both armed requests were answered without a question. Once both
    // armings are spent, the next request asks again (count 2).
    EXPECT_EQ(authenticator->questions, 1);
    EXPECT_FALSE(provider->isArmed(account));
    EXPECT_FALSE(provider->isArmed(other));
    EXPECT_EQ(ask(account), QByteArray());
    EXPECT_EQ(authenticator->questions, 2);
}

TEST_F(PasswordPort, AnArmingThatNobodyUsesLapses)
{
    // An ssh that logs in by key never asks: its arming must not serve a later request.
    provider.reset();
    PassphraseProvider::Limits limits;
    limits.armed = std::chrono::milliseconds(1);
    provider = std::make_unique<PassphraseProvider>(path, accessor.get(), limits);
    ASSERT_TRUE(provider->isListening());
    provider->arm(account);
    // The 1 ms arming limit is waited out twenty times over, so the lapse cannot depend on
    // scheduling.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(provider->isArmed(account));
    EXPECT_EQ(ask(account), QByteArray());
    EXPECT_EQ(authenticator->questions, 1);
}

// An owner authentication that stays open (the dialog nobody answers) until released.
class OpenAuthentication final : public OwnerAuthenticator {
public:
    // The calling thread blocks until release() is called, counting the question and signalling
    // asked first. The completion always reports granted, but only after the release.
    void authenticate(const QString&, Completion completion) override
    {
        std::unique_lock lock(mutex);
        ++questions;
        asked.notify_all();
        // The predicate covers spurious wakeups and a release() that happens before the wait
        // starts.
        released.wait(lock, [this] { return open == false; });
        // The mutex is dropped before the completion runs, so the completion never executes under
        // this lock.
        lock.unlock();
        completion(Outcome::granted);
    }
    void release()
    {
        std::lock_guard lock(mutex);
        open = false;
        released.notify_all();
    }
    std::mutex mutex;
    std::condition_variable asked;
    std::condition_variable released;
    bool open = true;
    int questions = 0;
};

TEST_F(PasswordPort, AnOpenAuthenticationHoldsTheRequestOnlyUntilItsLimit)
{
    provider.reset();
    auto dialog = std::make_shared<OpenAuthentication>();
    KeychainAccessor waitingAccessor(nullptr, dialog);
    PassphraseProvider::Limits limits;
    // The first request waits for all of it; the second must be served within it on a busy machine.
    limits.request = std::chrono::seconds(5);
    PassphraseProvider port(path, &waitingAccessor, limits);
    ASSERT_TRUE(port.isListening());
    // Release is declared after port, so it is destroyed first. The blocked authenticate call is
    // then freed before the port and accessor go away, even if an assertion returns early.
    struct Release {
        OpenAuthentication& dialog;
        ~Release() { dialog.release(); }
    } release { *dialog };

    // Not armed: the owner is asked, and nobody answers. The client gets no password at the limit.
    EXPECT_EQ(request(path, other.toUtf8()), QByteArray());
    {
        std::lock_guard lock(dialog->mutex);
        EXPECT_EQ(dialog->questions, 1);
        EXPECT_TRUE(dialog->open);
    }
    // With the question still open, the port serves the next connection.
    port.arm(account);
    // The second request is answered while the first authenticate call is still blocked.
    EXPECT_EQ(request(path, account.toUtf8()), QStringLiteral("s3cr\u00E9t 'x' $(y)").toUtf8());
}

TEST_F(PasswordPort, BadRequestsAreRefusedAndLeaveTheArmedAccount)
{
    provider->arm(account);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        { "empty", QByteArray() },
        { "not UTF-8", QByteArray("\xff\xfe\x80", 3) },
        { "line break", (account + QStringLiteral("\n")).toUtf8() },
        { "NUL", account.toUtf8() + QByteArray(1, '\0') },
        { "257 bytes", QByteArray(257, 'A') },
        { "far too long", account.toUtf8().repeated(200) },
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(request(path, entry.bytes), QByteArray()) << entry.name;
    }
    // Bad requests never reach the owner and do not spend the arming.
    EXPECT_EQ(authenticator->questions, 0);
    EXPECT_TRUE(provider->isArmed(account));
    EXPECT_EQ(ask(account), QStringLiteral("s3cr\u00E9t 'x' $(y)").toUtf8());
}

TEST_F(PasswordPort, AClientThatNeverEndsItsRequestIsDroppedAfterFiveSeconds)
{
    provider->arm(account);
    QElapsedTimer timer;
    timer.start();
    bool closed = false;
    EXPECT_EQ(request(path, account.toUtf8(), false, &closed), QByteArray());
    // The 4900 ms lower bound leaves room for timer granularity under the five-second drop.
    EXPECT_GE(timer.elapsed(), 4900);
    EXPECT_TRUE(closed) << "the port did not drop the client";
    EXPECT_TRUE(provider->isArmed(account));
}

TEST_F(PasswordPort, PeersOfAnotherUserAreRefused)
{
    // Only root can switch the forked child to another uid.
    if (::getuid() != 0) {
        GTEST_SKIP() << "needs root to connect as another user";
    }
    provider->arm(account);
    // Open the file to everyone so that only the credential check stands in the way.
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0755);
    ::chmod(QFile::encodeName(path).constData(), 0666);
    const QByteArray encodedPath = QFile::encodeName(path);
    const QByteArray request = account.toUtf8();
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    // The child reports through _exit codes that the message below decodes. _exit avoids running
    // the parent's exit handlers and test state in the fork.
    if (child == 0) {
        ::close(pipeFds[0]);
        // The gid is set first, since a process that has already given up root cannot change its
        // gid.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(3);
        }
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        // address was zeroed, so copying the path without a terminator still leaves it
        // NUL-terminated.
        std::memcpy(address.sun_path, encodedPath.constData(), size_t(encodedPath.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
            ::_exit(4);
        }
        ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        char buffer[256];
        ssize_t total = 0;
        // The child reads until EOF or error. Any byte received counts as an answer and yields
        // exit code 5.
        for (ssize_t count; (count = ::recv(fd, buffer, sizeof(buffer), 0)) > 0;) {
            total += count;
        }
        ::_exit(total == 0 ? 0 : 5);
    }
    ::close(pipeFds[1]);
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: cannot drop privileges, 4: cannot connect, 5: got an answer";
    EXPECT_TRUE(provider->isArmed(account));
}

TEST_F(PasswordPort, APortInUseIsLeftToItsOwnerAndAStaleOneIsReplaced)
{
    PassphraseProvider second(path, accessor.get());
    // While the first provider listens on the path, a second one neither listens nor takes the
    // path over, and it reports why.
    EXPECT_FALSE(second.isListening());
    EXPECT_FALSE(second.errorString().isEmpty());
    provider->arm(account);
    EXPECT_EQ(ask(account), QStringLiteral("s3cr\u00E9t 'x' $(y)").toUtf8());

    // A socket file left behind by a copy that ended is taken over.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QString stalePath = runtime.filePath(QStringLiteral("stale"));
    std::memcpy(address.sun_path, QFile::encodeName(stalePath).constData(), size_t(stalePath.size()));
    ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ::close(stale);
    PassphraseProvider third(stalePath, accessor.get());
    EXPECT_TRUE(third.isListening()) << third.errorString().toStdString();
    third.arm(other);
    EXPECT_EQ(request(stalePath, other.toUtf8()), QByteArray("other"));
}

TEST(PasswordPortPath, RuntimeFolderOrQtsPrivateOne)
{
    TestSupport::TempHome home;
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", "/run/user/4242");
    // When XDG_RUNTIME_DIR is set, the port file sits directly in that folder.
    EXPECT_EQ(PassphraseProvider::portPath(), QStringLiteral("/run/user/4242/org.quorvex.osx.velloran.pass"));
    qunsetenv("XDG_RUNTIME_DIR");
    const QString fallback = PassphraseProvider::portPath();
    EXPECT_TRUE(fallback.endsWith(QStringLiteral("/org.quorvex.osx.velloran.pass"))) << fallback.toStdString();
    EXPECT_TRUE(QFileInfo(fallback).isAbsolute());
    struct stat status = {};
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(fallback).path()).constData(), &status), 0);
    // The fallback folder must grant no permission to group or others.
    EXPECT_EQ(status.st_mode & 0077, 0u);
    qputenv("XDG_RUNTIME_DIR", saved);
}

} // namespace
