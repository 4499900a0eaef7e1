#pragma once

#include <QString>
#include <QStringList>

// Texts shown to the user are their own translation keys: a text without a translation comes back as
// it is. A table is a translation context; no table means the default one, "Localizable".
QString localized(const QString& key, const QString& table = QString());

// localized(format, table) with each "%@" replaced, in order, by the next argument; surplus "%@" stay.
QString localizedWithArguments(const QString& format, const QString& table, const QStringList& arguments);
