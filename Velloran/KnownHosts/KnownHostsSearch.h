#pragma once

#include "VelloranCore/Files/KnownHost.h"

#include <QString>

// What the search field of the known_hosts editor finds. A plain line is found by any part of its
// host field (ignoring case and accents); a hashed line only by its exact name, since its name can be
// tested but not read. "host:port" is first turned into the "[host]:port" form known_hosts uses, so
// a host on another port is found the way ssh looks it up.
class KnownHostsSearch {
public:
    // An empty text finds every line.
    explicit KnownHostsSearch(const QString& text = {});

    // "[host]:port" for "host:port" (one ":" followed by digits only); every other text unchanged, so
    // IPv6 addresses ("fe80::1", "::1") and bracketed texts stay as typed.
    static QString rewritten(const QString& text);
    // The text folded for a case- and accent-insensitive comparison.
    static QString folded(const QString& text);

    bool isEmpty() const { return m_text.isEmpty(); }

    // foldedHostNames: folded(host.hostNames()), which the caller may keep between searches.
    bool matches(const KnownHost& host, const QString& foldedHostNames) const;

private:
    QString m_text;
    QString m_folded;
    KnownHost::Query m_query;
};
