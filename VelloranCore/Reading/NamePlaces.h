#pragma once

#include "VelloranCore/Foundation/SharedText.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <vector>

// A list of distinct names and the place of each, found by its hash: the tables of names a reading keeps
// for every name its files write (how many times each is written, the names standing for themselves) share
// the list of those names, where a table of names would take a node and a string of each name. A name is
// held as the text it shares with the line that writes it, in 16 bytes where a QString takes 24.
class NamePlaces {
public:
    NamePlaces() = default;
    // Shares `names`, which lists each name once.
    explicit NamePlaces(QList<SharedText> names);

    const QList<SharedText>& names() const { return m_names; }
    qsizetype size() const { return m_names.size(); }
    // The name at `place`, sharing its text.
    QString at(qsizetype place) const { return m_names.at(place).text(); }
    // The place of `name` in the names; -1 where it is none of them.
    qsizetype place(QStringView name) const;
    // The place of `name`, added after the others where it is none of them: the names a stream gives, each
    // once, in the order first given.
    qsizetype add(const QString& name);
    // Makes room for `names` names in all, added without growing.
    void reserve(qsizetype names);
    // Gives back the room of the list beyond its names, where that is more than a sixteenth of them.
    void squeeze();
    bool contains(QStringView name) const { return place(name) >= 0; }
    // The bytes of its table of places, and of the list's records where it shares the list with nothing
    // else (not of the texts they hold).
    qint64 bytes() const;

private:
    // Makes the table anew for `size` places.
    void placeAll(std::size_t size);

    QList<SharedText> m_names;
    // Open addressing by the names' hashes, a third of it left empty or more: the place of a name, or -1.
    std::vector<qint32> m_places;
};
