#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

// The names a file writes by the literal text they begin and end with, in lower case: the names a
// pattern such as `*.dc22.corp.example` or `web-eu3-*` can match are looked up by that text, without
// visiting the others.
class NameEnds {
public:
    explicit NameEnds(const QStringList& names);
    // Adds to `places` the place in the names of each one whose lower case begins with `start` and ends
    // with `end` (either may be empty), in no order.
    void find(QStringView start, QStringView end, std::vector<int>& places) const;
    // The place of `name` in the names; -1 where it is not one of them.
    int place(const QString& name) const;

private:
    struct Keyed {
        QString key;
        int place;
    };
    // The names in lower case, sorted; and the same read backwards, sorted.
    std::vector<Keyed> m_starts;
    std::vector<Keyed> m_ends;
    QStringList m_names;
};
