/*
 * Builds the isolated environment of a test program, scoped environment overrides, and small
 * helpers for waiting and file access. TestWorld creates its folders under a temporary directory
 * and links the machine's programs into a private bin before rewriting PATH and the XDG variables.
 * TempHome and WithoutSessionBus save each variable they touch with variable() and, in their
 * destructors, set it back or unset it with restore(). waitUntil drives the Qt event loop between
 * checks of its predicate.
 */
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace TestSupport {

namespace {

// The variables TempHome saves and replaces; its constructor and destructor both walk this list.
const QByteArray kVariables[] = { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" };

// An empty optional means unset, which is kept apart from set-but-empty so that restore can unset
// the variable again.
std::optional<QByteArray> variable(const char* name)
{
    return qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
}

void restore(const char* name, const std::optional<QByteArray>& value)
{
    if (value) {
        qputenv(name, *value);
    } else {
        qunsetenv(name);
    }
}

} // namespace

const QStringList& TestWorld::desktopPrograms()
{
    static const QStringList programs = { QStringLiteral("gnome-terminal"), QStringLiteral("gnome-terminal.wrapper"),
        QStringLiteral("konsole"), QStringLiteral("x-terminal-emulator"), QStringLiteral("gnome-control-center"),
        QStringLiteral("systemsettings"), QStringLiteral("xdg-open") };
    return programs;
}

TestWorld::TestWorld()
{
    const QString root = m_dir.path();
    const QString bin = root + QStringLiteral("/bin");
    const QString home = root + QStringLiteral("/home");
    for (const QString& folder : { bin, home + QStringLiteral("/.config"), home + QStringLiteral("/.local/share"),
             home + QStringLiteral("/.cache"), root + QStringLiteral("/data"), root + QStringLiteral("/config"),
             root + QStringLiteral("/run") }) {
        QDir().mkpath(folder);
    }
    // Owner-only access (0700), the mode the XDG base directory rules ask of a runtime folder; Qt
    // warns about any other.
    QFile::setPermissions(root + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The first program of a name along PATH is the one found, as the shell would find it.
    for (const QString& folder : qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts)) {
        if (!QDir::isAbsolutePath(folder)) {
            continue;
        }
        const QFileInfoList programs = QDir(folder).entryInfoList(QDir::Files | QDir::Executable);
        for (const QFileInfo& program : programs) {
            const QString link = bin + u'/' + program.fileName();
            // Skipping a name that already has a link is what lets the earlier PATH folder win;
            // the desktop programs are left out so tests see a machine without them.
            if (!desktopPrograms().contains(program.fileName()) && !QFileInfo::exists(link)) {
                QFile::link(program.absoluteFilePath(), link);
            }
        }
    }
    // The MIME database is the one thing of the data folders kept: Qt's file dialogs read it.
    const QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    for (const QString& folder : dataDirs.split(u':', Qt::SkipEmptyParts)) {
        if (QFileInfo::exists(folder + QStringLiteral("/mime/mime.cache"))) {
            // Only the first folder holding a mime.cache is linked; the rest of the data folders
            // stay out.
            QFile::link(folder + QStringLiteral("/mime"), root + QStringLiteral("/data/mime"));
            break;
        }
    }
    // The variables change only after the links are made, because the loops above still read the
    // original PATH and XDG_DATA_DIRS.
    qputenv("PATH", QFile::encodeName(bin));
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/.cache")));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(root + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(root + QStringLiteral("/config")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + QStringLiteral("/run")));
    qunsetenv("XDG_CURRENT_DESKTOP");
}

TempHome::TempHome()
{
    for (const QByteArray& name : kVariables) {
        m_saved[name] = variable(name.constData());
    }
    const QByteArray home = QFile::encodeName(m_dir.path());
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    qputenv("XDG_CACHE_HOME", home + "/.cache");
}

TempHome::~TempHome()
{
    for (const auto& [name, value] : m_saved) {
        restore(name.constData(), value);
    }
}

WithoutSessionBus::WithoutSessionBus()
    : m_address(variable("DBUS_SESSION_BUS_ADDRESS"))
    , m_runtime(variable("XDG_RUNTIME_DIR"))
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_emptyRuntime.path()));
}

WithoutSessionBus::~WithoutSessionBus()
{
    restore("DBUS_SESSION_BUS_ADDRESS", m_address);
    restore("XDG_RUNTIME_DIR", m_runtime);
}

bool waitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    while (!predicate()) {
        // The deadline is checked only after a failed check, so a predicate that already holds
        // returns true even with a zero time-out.
        if (deadline.hasExpired()) {
            return false;
        }
        // Processes events for up to 20 ms, then sleeps 1 ms so the loop does not spin a core
        // while it waits on work from another thread.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    // A short write counts as a failure; the file is closed when it goes out of scope.
    return file.write(data) == data.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A file that cannot be opened reads as empty, which callers cannot tell apart from a file
        // that is really empty.
        return {};
    }
    return file.readAll();
}

} // namespace TestSupport
