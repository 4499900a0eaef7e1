#include "Connect/PassphraseProvider.h"
#include "ConnectTestSupport.h"

#include "VelloranCore/Keys/KeychainAccessor.h"
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utility>
#include <vector>

using Outcome = OwnerAuthenticator::Outcome;

namespace {

const QString password = QStringLiteral("p\u00E4ss w'rd");

struct HelperRun {
    int exitCode = -1;
    QByteArray output;
};

class Askpass : public ::testing::Test {
protected:
    // Stand-ins for the processes between the connect wrapper and the helper, each a script whose
    // process is named after it: "wrapper" records its pid as the connect wrapper does (or
    // TEST_WRAPPER_PID when that is set) and runs its arguments. "ssh" and "tool" ask the helper the
    // question they are given; with "--run" they run their arguments instead (a jump host's ssh
    // below the connection's, a ProxyCommand's shell), with "--orphan" they run them in the
    // background after they have ended themselves. The helper's output and exit status go to files
    // named by TEST_RESULT.
    void SetUp() override
    {
        const auto program = [this](const QString& name, const QByteArray& body) {
            const QString path = programs.filePath(name);
            TestSupport::writeFile(path, "#!/bin/sh\n" + body);
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        };
        program(QStringLiteral("wrapper"),
            "VELLORAN_WRAPPER_PID=${TEST_WRAPPER_PID-$$}\nexport VELLORAN_WRAPPER_PID\n\"$@\"\nexit $?\n");
        for (const QString& name : { QStringLiteral("ssh"), QStringLiteral("tool") }) {
            program(name,
                "case \"$1\" in\n"
                "--run) shift; \"$@\"; exit $? ;;\n"
                "--orphan) shift; ( sleep 0.5; exec \"$@\" ) & exit 0 ;;\n"
                "esac\n"
                "\"$TEST_HELPER\" \"$@\" > \"$TEST_RESULT.out\"\n"
                "echo $? > \"$TEST_RESULT.part\" && mv \"$TEST_RESULT.part\" \"$TEST_RESULT\"\n");
        }
        if (!ConnectTest::keyringAvailable()) {
            GTEST_SKIP() << "no Secret Service: run through scripts/with-test-session.sh";
        }
        ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
        authenticator = std::make_shared<ConnectTest::FakeAuthenticator>(Outcome::granted);
        accessor = std::make_unique<KeychainAccessor>(nullptr, authenticator);
        provider = std::make_unique<PassphraseProvider>(
            runtime.filePath(QString::fromLatin1(PassphraseProvider::portName)), accessor.get());
        ASSERT_TRUE(provider->isListening());
        account = ConnectTest::storePassword(QStringLiteral("web"), password);
        provider->arm(account);
    }
    void TearDown() override
    {
        provider.reset();
        if (!account.isEmpty()) {
            ConnectTest::removePassword(account);
        }
    }

    QProcessEnvironment environment(const QString& hint = {}) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELLORAN_PASSWORD_ACCOUNT"), account);
        env.insert(QStringLiteral("VELLORAN_PASSWORD_PORT"), provider->path());
        env.insert(QStringLiteral("VELLORAN_ASKPASS_STATE"), state.path());
        env.insert(QStringLiteral("VELLORAN_PASSWORD_USER"), QStringLiteral("alice"));
        env.insert(QStringLiteral("VELLORAN_PASSWORD_HOST"), QStringLiteral("web.example"));
        for (const auto& [name, value] : overrides) {
            if (value.isNull()) {
                env.remove(name);
            } else {
                env.insert(name, value);
            }
        }
        env.remove(QStringLiteral("SSH_ASKPASS_PROMPT"));
        if (!hint.isEmpty()) {
            env.insert(QStringLiteral("SSH_ASKPASS_PROMPT"), hint);
        }
        return env;
    }

    QString programPath(const QString& name) const { return programs.filePath(name); }

    // The helper asked by an ssh right below the wrapper, in a session of its own, without a
    // terminal.
    HelperRun withoutTerminal(const QString& prompt, const QString& hint = {}) const
    {
        return run({ QStringLiteral("wrapper"), QStringLiteral("ssh") }, prompt, hint);
    }

    // The helper at the end of a chain of stand-ins (their names, the first run first), asked
    // `prompt`; the chain's last program is the one that asks.
    HelperRun run(const QStringList& chain, const QString& prompt, const QString& hint = {}) const
    {
        QProcessEnvironment env = environment(hint);
        env.insert(QStringLiteral("TEST_HELPER"), ConnectTest::askpassPath());
        const QString result = programs.filePath(QStringLiteral("result"));
        QFile::remove(result);
        env.insert(QStringLiteral("TEST_RESULT"), result);
        QStringList arguments { QStringLiteral("-w") };
        for (const QString& name : chain) {
            arguments << (name.startsWith(QLatin1String("--")) ? name : programPath(name));
        }
        arguments << prompt;
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral("setsid"), arguments);
        process.closeWriteChannel();
        process.waitForFinished(TestSupport::hangCapMs);
        // A helper whose ssh outlived the chain answers a moment later.
        if (!TestSupport::waitUntil([&] { return QFile::exists(result); })) {
            return {};
        }
        return { TestSupport::readFile(result).trimmed().toInt(),
            TestSupport::readFile(result + QStringLiteral(".out")) };
    }

    // The helper on a pseudo-terminal (script) where `typed` is typed; the output is all the terminal
    // showed together with what the helper printed.
    HelperRun onTerminal(const QString& prompt, const QByteArray& typed) const
    {
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("TEST_HELPER"), ConnectTest::askpassPath());
        env.insert(QStringLiteral("TEST_PROMPT"), prompt);
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral("script"),
            { QStringLiteral("-qec"), QStringLiteral("\"$TEST_HELPER\" \"$TEST_PROMPT\""),
                QStringLiteral("/dev/null") });
        process.waitForStarted(TestSupport::hangCapMs);
        // Typed once the question shows: what is typed ahead of a hidden question is discarded.
        QByteArray shown;
        while (!shown.contains(prompt.right(4).toUtf8()) && process.waitForReadyRead(TestSupport::hangCapMs)) {
            shown += process.readAllStandardOutput();
        }
        process.write(typed);
        process.waitForFinished(TestSupport::hangCapMs);
        return { process.exitCode(), shown + process.readAllStandardOutput() };
    }

    // Environment of the helper that differs from the connection's: a null value removes the name.
    std::vector<std::pair<QString, QString>> overrides;
    QTemporaryDir runtime;
    QTemporaryDir state;
    QTemporaryDir programs;
    std::shared_ptr<ConnectTest::FakeAuthenticator> authenticator;
    std::unique_ptr<KeychainAccessor> accessor;
    std::unique_ptr<PassphraseProvider> provider;
    QString account;
};

TEST_F(Askpass, PasswordQuestionIsAnsweredFromThePortOncePerConnection)
{
    const HelperRun first = withoutTerminal(QStringLiteral("alice@web.example's password: "));
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_EQ(first.output, password.toUtf8() + "\n");
    EXPECT_FALSE(provider->isArmed(account));

    // ssh asks again after a wrong password: that question is the user's, never the port's.
    provider->arm(account);
    const HelperRun second = withoutTerminal(QStringLiteral("alice@web.example's password: "));
    EXPECT_NE(second.exitCode, 0);
    EXPECT_TRUE(second.output.isEmpty());
    EXPECT_TRUE(provider->isArmed(account));
    EXPECT_EQ(authenticator->questions, 0);
}

// Every ssh below the wrapper has the connection's environment, and a jump host with the target's
// user and host name asks the target's very question: only the ssh that the connection started, the
// one with no other ssh between it and the wrapper, is answered.
TEST_F(Askpass, OnlyTheSshThatTheConnectionStartedGetsThePassword)
{
    QProcess elsewhere;
    elsewhere.start(QStringLiteral("sleep"), { QStringLiteral("60") });
    ASSERT_TRUE(elsewhere.waitForStarted(TestSupport::hangCapMs));
    const QString outsidePid = QString::number(elsewhere.processId());
    const struct {
        const char* name;
        QStringList chain;
        std::optional<QString> wrapperPid;
        bool answered;
    } cases[] = {
        { "ssh right below the wrapper", { "wrapper", "ssh" }, {}, true },
        { "ssh below the shell of a command", { "wrapper", "tool", "--run", "tool", "--run", "ssh" }, {}, true },
        { "a jump host's ssh below the connection's", { "wrapper", "ssh", "--run", "ssh" }, {}, false },
        { "a ProxyCommand's ssh below its shell", { "wrapper", "ssh", "--run", "tool", "--run", "ssh" }, {}, false },
        { "another program asks", { "wrapper", "tool" }, {}, false },
        { "a chain whose process has gone", { "wrapper", "tool", "--orphan", "ssh" }, {}, false },
        { "no pid recorded", { "wrapper", "ssh" }, QStringLiteral(""), false },
        { "a pid that is no number", { "wrapper", "ssh" }, QStringLiteral("12x"), false },
        { "init's pid", { "wrapper", "ssh" }, QStringLiteral("1"), false },
        { "a pid outside the chain", { "wrapper", "ssh" }, outsidePid, false },
    };
    for (const auto& entry : cases) {
        QFile::remove(state.filePath(QStringLiteral("password-asked")));
        if (!provider->isArmed(account)) {
            provider->arm(account);
        }
        overrides.clear();
        if (entry.wrapperPid) {
            overrides.emplace_back(QStringLiteral("TEST_WRAPPER_PID"), *entry.wrapperPid);
        }
        const HelperRun run = this->run(entry.chain, QStringLiteral("alice@web.example's password: "));
        if (entry.answered) {
            EXPECT_EQ(run.exitCode, 0) << entry.name;
            EXPECT_EQ(run.output, password.toUtf8() + "\n") << entry.name;
            EXPECT_FALSE(provider->isArmed(account)) << entry.name;
        } else {
            EXPECT_NE(run.exitCode, 0) << entry.name;
            EXPECT_FALSE(run.output.contains(password.toUtf8())) << entry.name;
            EXPECT_TRUE(provider->isArmed(account)) << entry.name;
        }
    }
    overrides.clear();
    elsewhere.kill();
    elsewhere.waitForFinished(TestSupport::hangCapMs);
    EXPECT_EQ(authenticator->questions, 0);
}

TEST_F(Askpass, KeyboardInteractivePasswordQuestionIsAnswered)
{
    const HelperRun run = withoutTerminal(QStringLiteral("(alice@web.example) Password: "));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, password.toUtf8() + "\n");
}

TEST_F(Askpass, OtherQuestionsNeverGetThePasswordNorSpendTheAccount)
{
    const struct {
        const char* name;
        QString prompt;
        QString hint;
    } cases[] = {
        { "host key",
            QStringLiteral(
                "The authenticity of host 'web (127.0.0.1)' can't be established.\nED25519 key fingerprint is "
                "SHA256:abc.\nAre you sure you want to continue connecting (yes/no/[fingerprint])? "),
            {} },
        { "key passphrase", QStringLiteral("Enter passphrase for key '/home/a/.ssh/x's password': "), {} },
        { "key passphrase shaped like a password question",
            QStringLiteral("Enter passphrase for key '/tmp/alice@web's password: "), {} },
        { "confirmation", QStringLiteral("alice@web's password: "), QStringLiteral("confirm") },
        { "one-time code", QStringLiteral("(alice@web) Verification code: "), {} },
        { "two lines", QStringLiteral("Warning\nalice@web's password: "), {} },
    };
    for (const auto& entry : cases) {
        const HelperRun run = withoutTerminal(entry.prompt, entry.hint);
        EXPECT_NE(run.exitCode, 0) << entry.name;
        EXPECT_FALSE(run.output.contains(password.toUtf8())) << entry.name;
        EXPECT_TRUE(provider->isArmed(account)) << entry.name;
    }
    EXPECT_EQ(authenticator->questions, 0);
}

TEST_F(Askpass, OnlyThePasswordQuestionOfTheEntrysOwnUserAndHostIsAnswered)
{
    // Questions of other accounts, such as the jump host's ssh asks with the same environment.
    const QString others[] = {
        QStringLiteral("jumpuser@jumphost's password: "),
        QStringLiteral("(jumpuser@jumphost) Password: "),
        QStringLiteral("alice@jumphost's password: "),
        QStringLiteral("bob@web.example's password: "),
        QStringLiteral("Alice@web.example's password: "),
        QStringLiteral("alice@web.example.evil's password: "),
        QStringLiteral("alice@sub.web.example's password: "),
        QStringLiteral("xalice@web.example's password: "),
        QStringLiteral("alice@web's password: "),
        QStringLiteral("alice@@web.example's password: "),
        QStringLiteral("(alice@web.example.evil) Password: "),
        QStringLiteral("() Password: "),
    };
    for (const QString& prompt : others) {
        const HelperRun run = withoutTerminal(prompt);
        EXPECT_NE(run.exitCode, 0) << prompt.toStdString();
        EXPECT_FALSE(run.output.contains(password.toUtf8())) << prompt.toStdString();
        EXPECT_TRUE(provider->isArmed(account)) << prompt.toStdString();
    }
    // Without the connection's user and host nothing is answered from the port.
    for (const char* missing : { "VELLORAN_PASSWORD_USER", "VELLORAN_PASSWORD_HOST" }) {
        overrides = { { QString::fromLatin1(missing), QString() } };
        const HelperRun run = withoutTerminal(QStringLiteral("alice@web.example's password: "));
        EXPECT_NE(run.exitCode, 0) << missing;
        EXPECT_TRUE(provider->isArmed(account)) << missing;
    }
    overrides.clear();
    EXPECT_EQ(authenticator->questions, 0);

    // The host as ssh prints it in any case, with a user that holds "@" itself.
    overrides = { { QStringLiteral("VELLORAN_PASSWORD_USER"), QStringLiteral("alice@corp") },
        { QStringLiteral("VELLORAN_PASSWORD_HOST"), QStringLiteral("webkey") } };
    const HelperRun own = withoutTerminal(QStringLiteral("alice@corp@WebKey's password: "));
    EXPECT_EQ(own.exitCode, 0);
    EXPECT_EQ(own.output, password.toUtf8() + "\n");
    EXPECT_FALSE(provider->isArmed(account));
}

TEST_F(Askpass, HostKeyQuestionIsAskedOnTheTerminal)
{
    const HelperRun run
        = onTerminal(QStringLiteral("Are you sure you want to continue connecting (yes/no/[fingerprint])? "), "yes\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.output.contains("continue connecting")) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("yes")) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(password.toUtf8()));
    EXPECT_TRUE(provider->isArmed(account));

    // A passphrase typed on the terminal is read without echo and handed to ssh.
    const HelperRun secret = onTerminal(QStringLiteral("Enter passphrase for key '/k': "), "typed-secret\n");
    EXPECT_EQ(secret.exitCode, 0);
    EXPECT_EQ(secret.output.count("typed-secret"), 1) << secret.output.toStdString();
    EXPECT_FALSE(secret.output.contains(password.toUtf8()));
    EXPECT_TRUE(provider->isArmed(account));
}

} // namespace
