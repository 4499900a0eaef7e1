#pragma once

#include "VelloranCore/Foundation/SharedText.h"
#include "VelloranCore/Reading/NamePlaces.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>

// A set of names that readings made one after another share, as SharedCounts shares counts: the set as
// last taken whole is shared, and the names dropped since stand beside it, so that a reading after an edit
// that drops names copies none of the others. Past a sixteenth of the names (and some hundreds) dropped,
// the set is taken whole again. A union keeps the sets it is made of, each shared: a name is in it where
// one of them holds the name, and a set united with itself (the same shared set, the same names dropped)
// is kept once.
class SharedNames {
public:
    SharedNames() = default;
    // The names of a plain set, shared from then on; implicit, so that a plain set stands where these do.
    SharedNames(const QSet<QString>& names);
    // The names of `names`, which lists each once: the set shares the list.
    explicit SharedNames(QList<SharedText> names);
    // The names of a table made already, shared.
    explicit SharedNames(std::shared_ptr<const NamePlaces> names);

    bool contains(const QString& name) const;
    // Drops `name` from every set of the union.
    void remove(const QString& name);
    // Adds the names of `other`, sharing its sets.
    void unite(const SharedNames& other);
    // The bytes of its sets (each shared one counted whole), without the names' texts.
    qint64 bytes() const;

    // Calls `visit` with each name once, in no order.
    template <typename Visit> void forEach(Visit&& visit) const
    {
        for (qsizetype i = 0; i < m_parts.size(); ++i) {
            const Part& part = m_parts.at(i);
            for (const SharedText& listed : part.names->names()) {
                if (const QString name = listed.text(); !part.dropped.contains(name) && !heldBefore(i, name)) {
                    visit(name);
                }
            }
        }
    }

private:
    // A set of the many names a reading's files write is their list and a table of their places, where a
    // table of names would take a node and a string for each.
    struct Part {
        std::shared_ptr<const NamePlaces> names;
        // Names of `names` dropped since it was taken whole.
        QSet<QString> dropped;
        bool holds(const QString& name) const { return names->contains(name) && !dropped.contains(name); }
    };
    // True when a set before the `part`th holds `name`: the union then visits it there.
    bool heldBefore(qsizetype part, const QString& name) const;

    QList<Part> m_parts;
};
