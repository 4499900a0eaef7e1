/*
 * Looks up translations through the Qt translator, using the table as the context, and fills "%@"
 * placeholders by walking the translated pattern from left to right.
 */
#include "VelloranCore/Foundation/Localization.h"

#include <QCoreApplication>

QString localized(const QString& key, const QString& table)
{
    const QByteArray context = table.isEmpty() ? QByteArrayLiteral("Localizable") : table.toUtf8();
    const QByteArray source = key.toUtf8();
    return QCoreApplication::translate(context.constData(), source.constData());
}

QString localizedWithArguments(const QString& format, const QString& table, const QStringList& arguments)
{
    const QString pattern = localized(format, table);
    QString result;
    qsizetype next = 0;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = pattern.indexOf(QStringLiteral("%@"), from);
        // Placeholders left after the arguments run out stay as they are, and extra arguments are
        // ignored: "%@ of %@" with ["3"] gives "3 of %@".
        if (at < 0 || next >= arguments.size()) {
            result += pattern.mid(from);
            return result;
        }
        result += pattern.mid(from, at - from) + arguments.at(next++);
        from = at + 2;
    }
}
