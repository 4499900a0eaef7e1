#pragma once

#include <QMap>
#include <QString>

// An error as the platform's error presentation takes it: a domain, a numeric code and texts under
// well-known keys.
struct NSError {
    QString domain;
    qint64 code = 0;
    QMap<QString, QString> userInfo;

    // The keys of userInfo.
    static constexpr const char* localizedDescriptionKey = "NSLocalizedDescription";
    static constexpr const char* localizedRecoverySuggestionErrorKey = "NSLocalizedRecoverySuggestion";

    QString localizedDescription() const { return userInfo.value(QString::fromLatin1(localizedDescriptionKey)); }
    // Empty when the error has no suggestion.
    QString localizedRecoverySuggestion() const
    {
        return userInfo.value(QString::fromLatin1(localizedRecoverySuggestionErrorKey));
    }
};
