/*
 * Starts host connections and other commands in a terminal. open() reads the modifier key, the tab
 * setting and the entry's config file on the calling thread. It then hands off to launch() on a
 * worker, which picks the command and terminal, knocks and waits for the port, and validates the
 * command. launch() then opens a URL or runs a program through a terminal script, which may be
 * wrapped so that the wrapper answers the password question. Program runs go through
 * startInTerminal; launch's failures reach notifyFailure, which tries an injected notifier, then
 * the desktop notification service, then an in-window message. Empty service members fall back to
 * shared instances.
 */
#include "HostConnector.h"

#include "PassphraseProvider.h"
#include "ScriptService.h"
#include "TerminalInfo.h"

#include "Platform/Foundation/AppPaths.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/UserNotificationCenter.h"
#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Foundation/Logger.h"
#include "VelloranCore/Foundation/Notifier.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Foundation/ShellQuote.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Keys/AgentSocket.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Network/ConnectionCommand.h"
#include "VelloranCore/Network/ConnectionCommandsProvider.h"
#include "VelloranCore/Network/PortAvailabilityService.h"
#include "VelloranCore/Network/PortKnockingService.h"
#include "VelloranCore/Network/SshResolvedHost.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QStandardPaths>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

using Part = ConnectionCommand::Part;
using Option = ConnectionCommand::Part::Option;

const Logger& logger()
{
    // A function-local static: the logger is made once on first use, which C++ makes thread-safe,
    // since launch runs on worker threads.
    static const Logger instance = Logger::app(QStringLiteral("HostConnector"));
    return instance;
}

QString tr(const char* text)
{
    return QCoreApplication::translate("HostConnector", text);
}

QString terminalName(const QString& terminal)
{
    // Only the two scripted terminals get a readable name for messages; any other id is shown as
    // given.
    if (terminal == gnomeTerminalDesktopId) {
        return tr("GNOME Terminal");
    }
    if (terminal == konsoleDesktopId) {
        return tr("Konsole");
    }
    return terminal;
}

// What a check of the ssh port shares with its retries, which may outlive the wait for them.
struct PortWait {
    std::mutex mutex;
    std::condition_variable answered;
    // Set by a successful check; it is the predicate knockAndWait waits on.
    bool open = false;
    // Set by knockAndWait once it stops waiting; every callback and retry timer checks it under
    // the mutex and then does nothing.
    bool gaveUp = false;
    // Failed checks retried so far; once it reaches maxCheckRetries, a failure ends the retries.
    int retries = 0;
};

// Queues a background port check. Its callback reports success, schedules a retry or stops. Each
// closure holds the shared wait, so the state lives on after knockAndWait returns.
void queueCheck(const std::shared_ptr<PortWait>& wait, const HostConnection& connection)
{
    PortAvailabilityService::defaultService().addCheck(connection, PortAvailabilityService::Priority::background,
        [wait, connection](const PortAvailabilityService::CheckResult& result) {
            std::lock_guard lock(wait->mutex);
            if (wait->gaveUp) {
                return;
            }
            if (result.isSuccess()) {
                wait->open = true;
                wait->answered.notify_all();
                return;
            }
            // Example: with a limit of 3, the first check and three retries make at most four
            // checks; after the last failure the waiter simply runs to its timeout.
            if (wait->retries >= HostConnector::maxCheckRetries) {
                return;
            }
            ++wait->retries;
            // The next check is queued by a timer: the GUI thread never sleeps for it.
            DispatchQueue::main().asyncAfter(HostConnector::checkRetryDelay, [wait, connection] {
                {
                    std::lock_guard lock(wait->mutex);
                    if (wait->gaveUp) {
                        return;
                    }
                }
                queueCheck(wait, connection);
            });
        });
}

QString connectFailureTitle(const QString& alias)
{
    return tr("Cannot connect to \u201C%1\u201D").arg(alias);
}

// Whether the program of a terminal with scripts is on PATH, where its script looks for it.
bool terminalInstalled(const QString& terminal)
{
    // Maps each scripted terminal's desktop id to the program its script starts; any other id has
    // no program and counts as not installed.
    const QString program = terminal == gnomeTerminalDesktopId ? QStringLiteral("gnome-terminal")
        : terminal == konsoleDesktopId                         ? QStringLiteral("konsole")
                                                               : QString();
    return !program.isEmpty() && !QStandardPaths::findExecutable(program).isEmpty();
}

// A terminal with scripts that is not installed gives way to the other one when that is; any other
// terminal stays (its script then tells that it is missing).
QString installedScriptTerminal(const QString& terminal)
{
    if (!ScriptService::hasScripts(terminal) || terminalInstalled(terminal)) {
        return terminal;
    }
    // Example: GNOME Terminal chosen but missing and Konsole present gives Konsole; with neither
    // present the GNOME Terminal id stays.
    const QString other = terminal == gnomeTerminalDesktopId ? konsoleDesktopId : gnomeTerminalDesktopId;
    return terminalInstalled(other) ? other : terminal;
}

// The terminal that runs commands: the chosen one when it has scripts (or the other one with scripts
// when only that is installed), else the first installed one that has; empty when there is none.
QString commandTerminal()
{
    // Only the global terminal setting counts here; a per-connection terminal is not consulted.
    const QString chosen = Settings::manager().sshTerminal();
    if (ScriptService::hasScripts(chosen)) {
        return installedScriptTerminal(chosen);
    }
    // The order of installedTerminals decides which terminal wins when the chosen one has no
    // scripts.
    for (const TerminalInfo& info : TerminalInfo::installedTerminals()) {
        if (ScriptService::hasScripts(info.desktopId)) {
            return info.desktopId;
        }
    }
    return QString();
}

QString valueName(ConnectionCommand::Part::Option option)
{
    // passwordID leaves the switch and takes the text after it.
    switch (option) {
    case Option::alias:
        return tr("alias");
    case Option::user:
        return tr("user name");
    case Option::hostname:
        return tr("host name");
    case Option::port:
        return tr("port");
    case Option::passwordID:
    case Option::string:
        break;
    }
    return tr("password account");
}

// A value for a message: its control characters shown as escapes, so that a line break or an escape
// sequence in a configuration value cannot change what the message says.
QString printable(const QString& value)
{
    QString text;
    for (const QChar c : value) {
        // Escapes C0 controls and DEL only; other characters, non-ASCII included, pass unchanged.
        // Example: "a\nb" shows as "a\x0ab".
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            text += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        } else {
            text += c;
        }
    }
    return text;
}

bool optionKeyHeld()
{
    // Without a GUI application (a console or test run) there is no keyboard state, so the key
    // counts as not held.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return false;
    }
    return QGuiApplication::keyboardModifiers().testFlag(Qt::AltModifier);
}

} // namespace

HostConnector::HostConnector()
    : HostConnector(Services())
{
}

HostConnector::HostConnector(Services services)
    : m_services(std::move(services))
{
}

ScriptService& HostConnector::scripts() const
{
    return m_services.scripts ? *m_services.scripts : ScriptService::shared();
}

PassphraseProvider& HostConnector::passwords() const
{
    return m_services.passwords ? *m_services.passwords : PassphraseProvider::shared();
}

void HostConnector::open(const HostConnection& connection, std::optional<bool> optionKey)
{
    // An explicit optionKey, true or false, wins over the live key state.
    const bool option = optionKey.value_or(optionKeyHeld());
    // Holding the key inverts the tab setting. With tabs on, a plain open uses a tab and the key
    // gives a blank window. With tabs off, a plain open gives a blank window and the key gives a
    // tab.
    const bool blankWindow = !Settings::manager().useTabForNewConnection() != option;
    // The documents live on the GUI thread: the entry's file is looked up here.
    std::optional<QString> configFile;
    if (m_services.configFileOf && connection.entryURL()) {
        configFile = m_services.configFileOf(*connection.entryURL());
    }
    // The rest runs on a worker because knockAndWait can block for up to portWaitTimeout and the
    // scripts start processes.
    DispatchQueue::global(DispatchQueue::QualityOfService::userInitiated)
        .async([this, connection, blankWindow, configFile] { launch(connection, blankWindow, configFile); });
}

void HostConnector::launch(const HostConnection& connection, bool blankWindow, const std::optional<QString>& configFile)
{
    const ConnectionCommand command
        = ConnectionCommand::commandWithId(connection.command()).value_or(ConnectionCommand::defaultCommand());
    QString terminal = connection.terminal().value_or(QString());
    if (terminal.isEmpty()) {
        terminal = Settings::manager().sshTerminal();
    }
    logger().debug([&] {
        return QStringLiteral("Open connection=") + connection.description() + QStringLiteral(", command=")
            + command.description() + QStringLiteral(", terminal=") + terminal + QStringLiteral(", blankWindow=")
            + (blankWindow ? QStringLiteral("true") : QStringLiteral("false"));
    });
    const QString alias = Utils::normalizeAlias(connection.alias());
    // Swapped after the debug log, so the log shows the terminal that was asked for.
    if (const QString installed = installedScriptTerminal(terminal); installed != terminal) {
        logger().debug(
            QStringLiteral("Terminal ") + terminal + QStringLiteral(" is not installed, using ") + installed);
        terminal = installed;
    }
    const QStringList options = sshOptions(connection, command, configFile);

    warnAboutAliases(connection.alias(), command);
    // Every kind of launch, URL or command, knocks first and blocks this worker. The launch goes
    // on even when the wait times out.
    knockAndWait(connection);

    if (command.isURL()) {
        const std::optional<QUrl> url = command.getURL(connection);
        if (!url) {
            fail(alias,
                tr("The connection command \u201C%1\u201D gives no valid URL for this host.").arg(command.name()));
            return;
        }
        if (ScriptService::hasScripts(terminal)) {
            // GNOME Terminal and Konsole open no URLs: ssh runs ssh:// ones, the desktop's handler of
            // the scheme any other (telnet://, mosh://).
            if (url->scheme().compare(QLatin1String("ssh"), Qt::CaseInsensitive) != 0) {
                QString error;
                if (!TerminalInfo::openWithSchemeHandler(*url, &error, agentEnvironment())) {
                    fail(alias, error);
                }
                return;
            }
            // The URL is fully encoded and shell-quoted as one word; a URL that cannot be quoted
            // is refused like a missing URL.
            const std::optional<QString> quotedURL = ShellQuote::quoted(url->toString(QUrl::FullyEncoded));
            if (!quotedURL) {
                fail(alias,
                    tr("The connection command \u201C%1\u201D gives no valid URL for this host.").arg(command.name()));
                return;
            }
            runInTerminal(terminal, blankWindow,
                withSshOptions(ScriptService::shellCommand(QStringLiteral("ssh ") + *quotedURL), options),
                connectFailureTitle(alias));
        } else {
            // A terminal without scripts is asked to open the URL itself.
            openURL(terminal, *url, alias);
        }
        return;
    }

    // A line break in the command's own parts refuses it for every host, before any value is
    // filled in.
    if (command.holdsLineBreak()) {
        fail(alias,
            tr("The connection command \u201C%1\u201D holds a line break, which would make it several commands: "
               "edit it in the settings.")
                .arg(command.name()));
        return;
    }
    // However the template passes the value on, a second interpreter could read it as code: only a
    // plain value reaches it.
    if (const std::optional<ConnectionCommand::UnsafeValue> unsafe = command.unsafeValue(connection)) {
        fail(alias,
            tr("The connection command \u201C%1\u201D (%2) is not run for the host \u201C%3\u201D: its %4 "
               "\u201C%5\u201D holds \u201C%6\u201D. A command of your own is given only plain values: a user "
               "name of ASCII letters, digits and . _ - @, any other value of ASCII letters, digits and . _ - : "
               "(an IPv6 address may stand in brackets, its zone after %). The predefined commands, which pass "
               "each value as one argument, take any value: use one of them for this host, or correct the value "
               "in the configuration.")
                .arg(command.name(), command.templateText(), alias, valueName(unsafe->option), printable(unsafe->value),
                    printable(unsafe->character)));
        return;
    }
    const std::optional<ConnectionCommand::ShellCommand> line = command.getShellCommand(connection);
    // A blank script is refused like a value that cannot be carried.
    if (!line || line->script.trimmed().isEmpty()) {
        fail(alias,
            tr("The connection command \u201C%1\u201D cannot be used for this host: a value of its configuration "
               "begins with \u201C-\u201D or holds a character that a command line cannot carry.")
                .arg(command.name()));
        return;
    }
    // Without scripts for this terminal the command line is not run: the fallback command's URL is
    // opened instead. If that gives no URL, the message still names the chosen command.
    if (!ScriptService::hasScripts(terminal)) {
        logger().error(QStringLiteral("Terminal script=") + terminal + QStringLiteral(" for terminalBundleId=")
            + terminal + QStringLiteral(" not found."));
        const std::optional<QUrl> url = ConnectionCommandsProvider::service().fallbackCommand().getURL(connection);
        if (!url) {
            fail(alias,
                tr("The connection command \u201C%1\u201D gives no valid URL for this host.").arg(command.name()));
            return;
        }
        openURL(terminal, *url, alias);
        return;
    }

    // The ssh options are added before any wrapping, so the wrapper prefix below goes around the
    // optioned program.
    QStringList program = withSshOptions(line->program(), options);
    if (const std::optional<QString>& account = connection.account()) {
        PassphraseProvider& port = passwords();
        // arm is called for every connection with an account, whether or not the wrapper is used
        // below.
        port.arm(*account);
        if (command.useConnectWrapper(connection)) {
            if (port.isListening()) {
                // The password goes only to the question that names the entry's own user and host,
                // asked by the ssh that the connection starts (the askpass helper checks which ssh
                // asks).
                const std::optional<SshResolvedHost> owner
                    = SshResolvedHost::resolve(ConfigEntry::firstPattern(connection.alias()), optionFile(options));
                if (!owner) {
                    logger().error(QStringLiteral("The password of ") + alias
                        + QStringLiteral(" is not handed out: ssh -G does not resolve the host"));
                }
                // If the wrapper path cannot be had, the program runs unwrapped and ssh asks for
                // the password itself. An unresolved owner passes empty user and host arguments.
                try {
                    // Wrapper arguments in order: account, port path, expected user, expected
                    // prompt host, then the program to run.
                    program = QStringList { QStringLiteral("/bin/sh"), scripts().connectWrapperPath(), *account,
                        port.path(), owner ? owner->user() : QString(), owner ? owner->promptHost() : QString() }
                        + program;
                } catch (const AppError& error) {
                    logger().error(error);
                }
            } else {
                logger().error(QStringLiteral("The password port is closed: ssh asks for the password itself"));
            }
        }
    }
    runInTerminal(terminal, blankWindow, program, connectFailureTitle(alias));
}

void HostConnector::runCommand(const QString& commandLine, const QString& alias)
{
    // runProgram fails only when there is no scripted terminal. The message is then sent from a
    // worker, as notifyFailure may wait on the notification service.
    if (!runProgram(ScriptService::shellCommand(commandLine), connectFailureTitle(alias))) {
        DispatchQueue::global(DispatchQueue::QualityOfService::userInitiated).async([this, alias] {
            fail(alias, tr("Neither GNOME Terminal nor Konsole is installed to run the command."));
        });
    }
}

HostConnector::Launch HostConnector::runCommandAndWait(
    const QString& commandLine, QString* cause, const QString& statusFile)
{
    // Unlike runCommand, this starts the script on the caller's thread and reports the outcome.
    // The status file becomes the script's first argument.
    const QString terminal = commandTerminal();
    if (terminal.isEmpty()) {
        return Launch::noTerminal;
    }
    const std::optional<QString> failure
        = startInTerminal(terminal, false, ScriptService::shellCommand(commandLine), statusFile);
    // cause may be null; the failure text is then dropped.
    if (failure && cause) {
        *cause = *failure;
    }
    return failure ? Launch::failed : Launch::started;
}

bool HostConnector::runProgram(const QStringList& program, const QString& failureTitle)
{
    // Only the terminals with scripts can run a program.
    const QString terminal = commandTerminal();
    if (terminal.isEmpty()) {
        return false;
    }
    // Returns true as soon as the run is queued; a start failure is only notified later.
    DispatchQueue::global(DispatchQueue::QualityOfService::userInitiated)
        .async([this, program, failureTitle, terminal] { runInTerminal(terminal, false, program, failureTitle); });
    return true;
}

QStringList HostConnector::sshOptions(
    const HostConnection& connection, const ConnectionCommand& command, const std::optional<QString>& configFile)
{
    QStringList options;
    // An empty configFile counts as none. The user's ~/.ssh/config is never passed with -F, since
    // ssh reads that file by default.
    if (configFile && !configFile->isEmpty()) {
        // Links resolved on both sides.
        if (Utils::resolvedPath(*configFile)
            != Utils::resolvedPath(AppPaths::homeFolder() + QStringLiteral("/.ssh/config"))) {
            options << QStringLiteral("-F") << *configFile;
        }
    }
    // A bare host (no entry, the alias is the host name itself) has no config lines that could give
    // its port.
    const bool bareHost
        = !connection.entryURL() && connection.hostName().value_or(connection.alias()) == connection.alias();
    if (bareHost && connection.port() && !command.hasOption(Option::port)) {
        options << QStringLiteral("-p") << QString::number(*connection.port());
    }
    return options;
}

QStringList HostConnector::withSshOptions(QStringList shellProgram, const QStringList& sshOptions)
{
    const std::optional<QString> words = ShellQuote::joined(sshOptions);
    // The options are added only when they quote, when there are three words or more and when the
    // first two words match ScriptService's shell command. Otherwise the program is returned
    // unchanged and the options are dropped.
    if (sshOptions.isEmpty() || !words || shellProgram.size() < 3
        || shellProgram.mid(0, 2) != ScriptService::shellCommand(QString()).mid(0, 2)) {
        return shellProgram;
    }
    // A function named ssh takes the place of the program for the command text, whatever the words
    // around it; options the command gives itself come later and win.
    shellProgram[2]
        = QStringLiteral("ssh() { command ssh ") + *words + QStringLiteral(" \"$@\"; }; ") + shellProgram[2];
    return shellProgram;
}

std::optional<QString> HostConnector::optionFile(const QStringList& sshOptions)
{
    // Only the first -F counts; a trailing -F with no path gives none.
    const qsizetype flag = sshOptions.indexOf(QStringLiteral("-F"));
    if (flag < 0 || flag + 1 >= sshOptions.size()) {
        return std::nullopt;
    }
    return sshOptions[flag + 1];
}

std::optional<QString> HostConnector::sshCopyId(const ConfigEntry& entry, const QString& keyPath)
{
    // A key path that cannot be shell-quoted gives no command.
    const std::optional<QString> path = ShellQuote::quoted(Utils::normalizePath(keyPath));
    if (!path) {
        return std::nullopt;
    }
    // Example: with port 22, user bob and host h this renders "ssh-copy-id -f -i", the quoted
    // path, then "-p 22 bob@h".
    const ConnectionCommand command = ConnectionCommand::temporaryCommand({
        Part::string(QStringLiteral("ssh-copy-id -f -i ") + *path + QStringLiteral(" ")),
        Part(Option::port, QStringLiteral("-p "), QStringLiteral(" ")),
        Part(Option::user, QString(), QStringLiteral("@")),
        Part(Option::hostname, QString(), QString()),
    });
    return command.getCommand(HostConnection(entry));
}

void HostConnector::warnAboutAliases(const QString& alias, const ConnectionCommand& command) const
{
    // The warning comes only when the command uses the alias and the alias holds a space, that is
    // more than one pattern.
    if (!command.hasOption(Option::alias) || !alias.contains(u' ')) {
        return;
    }
    Settings& settings = Settings::manager();
    if (settings.doNotShowAliasWarning()) {
        return;
    }
    // The count rises before the check, so the warning shows three times: on the third showing the
    // count reaches 3, sets the flag and still notifies.
    settings.setAliasWarningShowCount(settings.aliasWarningShowCount() + 1);
    settings.setDoNotShowAliasWarning(settings.aliasWarningShowCount() >= 3);
    const QString title = tr("Host configuration using more aliases");
    const QString body = tr("Application use only first alias for ssh connection.");
    if (m_services.notify) {
        m_services.notify(title, body);
    } else {
        Notifier::notify(title, std::nullopt, body);
    }
}

void HostConnector::knockAndWait(const HostConnection& connection) const
{
    if (!connection.portKnocking()) {
        return;
    }
    PortKnockingService::defaultService().knock(connection, PortKnockingService::KnockingSequenceType::open);
    auto wait = std::make_shared<PortWait>();
    queueCheck(wait, connection);
    // Locking after queueCheck still works: if a callback already set open, wait_for's predicate
    // sees it before sleeping.
    std::unique_lock lock(wait->mutex);
    const bool open = wait->answered.wait_for(lock, portWaitTimeout, [&] { return wait->open; });
    // Checks still under way end without effect.
    wait->gaveUp = true;
    lock.unlock();
    logger().debug(QStringLiteral("Knock open port wait result=")
        + (open ? QStringLiteral("success") : QStringLiteral("timedOut")));
}

void HostConnector::runInTerminal(
    const QString& terminal, bool blankWindow, const QStringList& program, const QString& failureTitle) const
{
    if (const std::optional<QString> cause = startInTerminal(terminal, blankWindow, program)) {
        notifyFailure(failureTitle, *cause);
    }
}

std::optional<QString> HostConnector::startInTerminal(
    const QString& terminal, bool blankWindow, const QStringList& program, const QString& statusFile) const
{
    const QString scriptName
        = terminal + (blankWindow ? QLatin1String(ScriptService::blankWindowSuffix) : QLatin1String());
    // The status file is always the first argument, empty when the caller has none. The
    // environment prefix comes next, then the program.
    QStringList arguments { statusFile };
    if (const QStringList environment = agentEnvironment(); !environment.isEmpty()) {
        // The terminal may not hand its own environment to the program: the program is given it.
        arguments << QStringLiteral("/usr/bin/env") << environment;
    }
    arguments << program;
    try {
        scripts().runScript(scriptName, arguments);
        return std::nullopt;
    } catch (const AppError& error) {
        // A failed script reports its trimmed error output, or a bare message when there is none.
        // Its exit status goes only to the log.
        if (error.kind() == AppError::Case::terminalScriptFailure) {
            const QString output = error.result().error.trimmed();
            logger().error(QStringLiteral("Terminal script failed, status=%1, script=%2")
                               .arg(QString::number(error.result().status), scriptName));
            return output.isEmpty() ? tr("%1 could not be started.").arg(terminalName(terminal))
                                    : tr("%1 could not be started: %2").arg(terminalName(terminal), output);
        }
        if (error.kind() == AppError::Case::terminalScriptNotFound) {
            logger().error(QStringLiteral("Terminal script=") + scriptName + QStringLiteral(" for terminalBundleId=")
                + terminal + QStringLiteral(" not found."));
            return tr("The script that opens %1 is missing from the installation.").arg(terminalName(terminal));
        }
        logger().error(QStringLiteral("Terminal script run failed for terminalBundleId=") + terminal);
        // Any other error kind is shown with its own localized description.
        return error.localizedDescription();
    }
}

QStringList HostConnector::agentEnvironment() const
{
    const std::optional<QString> socket
        = m_services.agentSocket ? m_services.agentSocket() : AgentSocket::installedAndAnswering();
    if (!socket) {
        return {};
    }
    return { QStringLiteral("SSH_AUTH_SOCK=") + *socket };
}

void HostConnector::openURL(const QString& terminal, const QUrl& url, const QString& alias) const
{
    QString error;
    if (!TerminalInfo::openURL(terminal, url, &error, agentEnvironment())) {
        fail(alias, error);
    }
}

void HostConnector::fail(const QString& alias, const QString& cause) const
{
    notifyFailure(connectFailureTitle(alias), cause);
}

void HostConnector::notifyFailure(const QString& title, const QString& cause) const
{
    logger().error(title + QStringLiteral(": ") + cause);
    // An injected notifier replaces both the desktop notification and the in-window fallback.
    if (m_services.notify) {
        m_services.notify(title, cause);
        return;
    }
    // Runs on a worker: waiting for the notification service's answer holds nobody up, and the worker
    // asks it itself rather than wait for another worker of its pool.
    if (UserNotificationCenter::current().send(UserNotificationContent { title, std::nullopt, cause }).isSuccess()) {
        return;
    }
    // The window message is tried only when the desktop notification fails, and only when that
    // service was injected.
    if (m_services.showInWindow) {
        m_services.showInWindow(title, cause);
    }
}
