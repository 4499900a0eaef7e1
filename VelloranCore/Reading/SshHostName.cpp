/*
 * Expands a HostName value in one left-to-right pass, copying each character except the two
 * escapes.
 */
#include "VelloranCore/Reading/SshHostName.h"

QString SshHostName::expanded(QStringView value, QStringView name)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A trailing '%' sees a null character here and is copied; "%x" for any other x keeps both
        // characters.
        const QChar next = i + 1 < value.size() ? value[i + 1] : QChar();
        if (value[i] == u'%' && next == u'h') {
            result += name;
            ++i;
        } else if (value[i] == u'%' && next == u'%') {
            result += u'%';
            ++i;
        } else {
            result += value[i];
        }
    }
    return result;
}
