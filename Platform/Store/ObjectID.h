#pragma once

#include <QHashFunctions>
#include <QString>
#include <QUuid>

#include <optional>

// The stable identity of one object of a store. It never changes while the store lives, also not
// across undo and redo, and its URI text finds the object again through `Store::objectWithURI`.
class ObjectID {
public:
    ObjectID() = default;
    ObjectID(const QUuid& storeIdentifier, const QString& entityName, quint64 number);

    bool isNull() const { return m_number == 0; }
    const QUuid& storeIdentifier() const { return m_storeIdentifier; }
    const QString& entityName() const { return m_entityName; }
    quint64 number() const { return m_number; }

    // "x-coredata://" + store UUID + "/" + entity name + "/p" + number.
    QString uriRepresentation() const;
    // Parses a URI text made by `uriRepresentation`; nothing for any other text.
    static std::optional<ObjectID> fromURI(const QString& uri);

    friend bool operator==(const ObjectID& a, const ObjectID& b)
    {
        return a.m_number == b.m_number && a.m_storeIdentifier == b.m_storeIdentifier;
    }

private:
    QUuid m_storeIdentifier;
    QString m_entityName;
    quint64 m_number = 0;
};

inline size_t qHash(const ObjectID& id, size_t seed = 0)
{
    return qHashMulti(seed, id.storeIdentifier(), id.number());
}
