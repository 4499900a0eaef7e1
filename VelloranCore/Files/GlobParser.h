#pragma once

#include <QString>
#include <QStringList>

// Expands one `Include` pattern into the files it matches, as ssh does: a pattern that starts with
// neither "/" nor "~" is taken relative to the working directory, a leading tilde is expanded,
// braces are not (ssh does not expand them either), and the matches come sorted. Nothing is thrown:
// no match or a failing expansion gives an empty list.
class GlobParser {
public:
    GlobParser(const QString& pattern, const QString& workingDirectory, bool excludeDirectories);

    // The pattern exactly as given.
    const QString& glob() const { return m_glob; }
    // The matched paths, absolute and cleaned ("." and ".." resolved), in match order; directories
    // end with "/" unless they were excluded.
    const QStringList& urls() const { return m_urls; }

private:
    QString m_glob;
    QStringList m_urls;
};
