#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

// Follows a jump chain as ssh does, each hop read with `ssh -G -l <user> -p <port> <hop>`, which
// starts nothing: true when a hop comes back with the same name, user and port. The chains here
// name one jump host per ProxyJump.
inline bool chainComesBack(
    const std::function<QString(const QString& name, const QStringList& options)>& ssh, const QString& start)
{
    QStringList seen;
    QString name = start;
    QStringList options;
    for (int hop = 0; hop < 16; ++hop) {
        QHash<QString, QString> printed;
        for (const QString& line : ssh(name, options).split(u'\n')) {
            printed.insert(line.section(u' ', 0, 0), line.section(u' ', 1));
        }
        const QString identity
            = name + u'@' + printed.value(QStringLiteral("user")) + u':' + printed.value(QStringLiteral("port"));
        if (seen.contains(identity)) {
            return true;
        }
        seen.append(identity);
        QString jump = printed.value(QStringLiteral("proxyjump"));
        if (jump.isEmpty() || jump == u"none") {
            return false;
        }
        jump.replace(QStringLiteral("%h"), printed.value(QStringLiteral("hostname")));
        options.clear();
        if (jump.contains(u'@')) {
            options << QStringLiteral("-l") << jump.section(u'@', 0, 0);
            jump = jump.section(u'@', 1);
        }
        if (jump.contains(u':')) {
            options << QStringLiteral("-p") << jump.section(u':', 1);
            jump = jump.section(u':', 0, 0);
        }
        name = jump;
    }
    return true;
}
