/*
 * Runs the askpass program to ask for a yes or no on a key. prompt() builds the question,
 * program() picks the executable, and confirm() turns the child's exit into a bool.
 */
#include "AskpassConfirmation.h"

#include <QLoggingCategory>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

Q_LOGGING_CATEGORY(lcAskpass, "org.quorvex.osx.velloran.log.vaultine.AskpassConfirmation")

} // namespace

QString AskpassConfirmation::prompt(const QString& title, const QString& fingerprint)
{
    // Gives two lines: the question naming the key's title, then the fingerprint as it is passed
    // in.
    return QStringLiteral("Allow use of key %1?\nKey fingerprint %2.").arg(title, fingerprint);
}

QString AskpassConfirmation::program()
{
    const QString configured = qEnvironmentVariable("SSH_ASKPASS");
    return configured.isEmpty() ? QStringLiteral("/usr/bin/ssh-askpass") : configured;
}

bool AskpassConfirmation::confirm(const QString& prompt, std::chrono::milliseconds timeout)
{
    QProcess process;
    // The child gets this process's whole environment, with one variable added.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SSH_ASKPASS_PROMPT"), QStringLiteral("confirm"));
    process.setProcessEnvironment(environment);
    // All three standard streams go to the null device, so the program never waits on input and no
    // output pipe is left unread.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program(), { prompt });
    if (!process.waitForStarted()) {
        qCWarning(lcAskpass, "Cannot run the askpass program %s: %s", qPrintable(program()),
            qPrintable(process.errorString()));
        return false;
    }
    // The time limit becomes int milliseconds for QProcess.
    if (!process.waitForFinished(static_cast<int>(timeout.count()))) {
        qCWarning(lcAskpass, "The askpass program did not answer in time");
        process.kill();
        // After the kill, this wait reaps the process before confirm returns false.
        process.waitForFinished();
        return false;
    }
    // A crash is not a normal exit, so it counts as a refusal even when its exit code is 0.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
