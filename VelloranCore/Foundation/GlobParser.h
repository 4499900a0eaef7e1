#pragma once

#include <QString>
#include <QStringList>

// Expands one `Include` pattern into the files it matches, as ssh does: a pattern that starts with
// neither "/" nor "~" is taken relative to the working directory, a leading tilde is expanded,
// braces are not (ssh does not expand them either), and the matches come sorted. Nothing is thrown:
// no match or a failing expansion gives an empty list.
//
// A pattern that reaches more than maxMatches paths (at its end or on the way there, as "/*/*/*"
// does) is not expanded: the walk stops as soon as it has seen that many, the list stays empty and
// tooManyMatches() says so. No real config includes so many files, and listing a whole disk takes
// seconds and hundreds of megabytes.
class GlobParser {
public:
    static constexpr qsizetype maxMatches = 10000;

    GlobParser(const QString& pattern, const QString& workingDirectory, bool excludeDirectories);

    // The pattern exactly as given.
    const QString& glob() const { return m_glob; }
    // The matched paths, absolute and cleaned ("." and ".." resolved), in match order; directories
    // end with "/" unless they were excluded.
    const QStringList& urls() const { return m_urls; }
    // The pattern reaches more than maxMatches paths and was not expanded.
    bool tooManyMatches() const { return m_tooManyMatches; }

private:
    QString m_glob;
    QStringList m_urls;
    bool m_tooManyMatches = false;
};
