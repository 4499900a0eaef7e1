/*
 * Writes or removes an XDG autostart desktop entry that runs a fixed command at login. The entry
 * file is named after the identifier inside the autostart folder of the user's configuration
 * directory, and its mere presence counts as enabled. setEnabled(true) rejects control characters,
 * quotes each command word for the Exec key, and replaces the file as a whole through QSaveFile.
 */
#include "LoginItem.h"

#include "Platform/Foundation/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

#include <algorithm>

namespace {
Q_LOGGING_CATEGORY(lcLoginItem, "org.quorvex.osx.velloran.log.core.LoginItem")
}

LoginItem::LoginItem(QString identifier, QString name, QStringList command, bool hidden)
    : m_identifier(std::move(identifier))
    , m_name(std::move(name))
    , m_command(std::move(command))
    , m_hidden(hidden)
{
}

LoginItem LoginItem::agent(const QString& agentExecutable)
{
    // Marked hidden, so the entry gets NoDisplay=true.
    return LoginItem(
        QString::fromLatin1(AppPaths::agentId), QStringLiteral("VelloranAgent"), { agentExecutable }, true);
}

LoginItem LoginItem::application(const QString& applicationExecutable)
{
    // The entry runs env, which sets launch-helper=true in the environment of the executable it
    // then starts.
    return LoginItem(QString::fromLatin1(AppPaths::applicationId) + QStringLiteral(".helper"),
        QStringLiteral("Velloran"),
        { QStringLiteral("env"), QStringLiteral("launch-helper=true"), applicationExecutable }, false);
}

QString LoginItem::autostartFolder()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset or relative XDG_CONFIG_HOME falls back to ~/.config.
    if (!QDir::isAbsolutePath(config)) {
        config = QDir::homePath() + QStringLiteral("/.config");
    }
    return QDir::cleanPath(config) + QStringLiteral("/autostart");
}

QString LoginItem::filePath() const
{
    return autostartFolder() + QLatin1Char('/') + m_identifier + QStringLiteral(".desktop");
}

bool LoginItem::isEnabled() const
{
    // Only the file's existence is checked, not whether its content matches this item.
    return QFileInfo(filePath()).isFile();
}

QString LoginItem::quoteExecArgument(const QString& argument)
{
    // Reserved characters force double quotes; inside them ", `, $ and \ take a backslash. The
    // key's own escape level then doubles every backslash.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument needs quotes too, so it becomes "" rather than vanishing from the line.
    bool needsQuotes = argument.isEmpty();
    for (QChar c : argument) {
        needsQuotes = needsQuotes || reserved.contains(c);
    }
    QString text = argument;
    if (needsQuotes) {
        QString quoted;
        for (QChar c : argument) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')) {
                quoted += QLatin1Char('\\');
            }
            quoted += c;
        }
        text = QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    // For a\b the backslash is reserved, so the quoting step gives "a\\b" and this step doubles
    // again to "a\\\\b". 50% needs no quotes and only becomes 50%%.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // %-codes are field codes of the key; a literal percent is doubled.
    text.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return text;
}

QByteArray LoginItem::desktopEntry() const
{
    QStringList exec;
    for (const QString& argument : m_command) {
        exec << quoteExecArgument(argument);
    }
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=") + m_name + QStringLiteral("\nExec=")
        + exec.join(QLatin1Char(' ')) + QLatin1Char('\n');
    if (m_hidden) {
        text += QStringLiteral("NoDisplay=true\n");
    }
    return text.toUtf8();
}

bool LoginItem::setEnabled(bool enabled, QString* error) const
{
    const QString path = filePath();
    if (!enabled) {
        QFile file(path);
        // Disabling an item that has no file succeeds.
        if (file.exists() && !file.remove()) {
            if (error) {
                *error = QStringLiteral("Cannot remove %1: %2").arg(path, file.errorString());
            }
            qCWarning(lcLoginItem) << "Cannot remove" << path << file.errorString();
            return false;
        }
        return true;
    }
    // A line break would end the Exec key and start a key of its own: a crafted folder name could
    // make the entry run anything at login.
    const QStringList texts = QStringList(m_command) << m_name;
    for (const QString& text : texts) {
        // Characters below 0x20 and DEL are refused. The name is checked as well, since it also
        // sits on a line of the entry.
        if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; })) {
            if (error) {
                *error = QStringLiteral("Cannot write %1: the path “%2” holds a line break or another control "
                                        "character.")
                             .arg(path, text);
            }
            return false;
        }
    }
    if (!QDir().mkpath(autostartFolder())) {
        if (error) {
            *error = QStringLiteral("Cannot create the folder %1").arg(autostartFolder());
        }
        return false;
    }
    // QSaveFile writes a temporary file and puts it in place only on commit(), so a failed write
    // leaves any old entry as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(desktopEntry()) < 0 || !file.commit()) {
        if (error) {
            *error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        }
        qCWarning(lcLoginItem) << "Cannot write" << path << file.errorString();
        return false;
    }
    return true;
}
