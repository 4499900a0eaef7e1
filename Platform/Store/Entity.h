#pragma once

#include <QString>

// The kind of a store object. Entities form a tree (a subkind names its parent), so a fetch for an
// entity also returns the objects of its subkinds.
class Entity {
public:
    constexpr Entity(const char* name, const Entity* parent = nullptr)
        : m_name(name)
        , m_parent(parent)
    {
    }
    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;

    const char* name() const { return m_name; }
    QString nameString() const { return QString::fromLatin1(m_name); }
    const Entity* parent() const { return m_parent; }

    // True when this entity is `other` or one of its subkinds.
    bool isKindOf(const Entity& other) const
    {
        for (const Entity* entity = this; entity; entity = entity->m_parent) {
            if (entity == &other) {
                return true;
            }
        }
        return false;
    }

private:
    const char* m_name;
    const Entity* m_parent;
};
