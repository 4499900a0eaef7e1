/*
 * Keeps observer entries, each with an id, a name filter and an object filter, in a mutex-guarded
 * list. Posting copies the matching entries under the lock and calls them after releasing it, so
 * observers may add, remove or post. Tokens reach their center through a weak pointer to a shared
 * cell holding its address, which expires with the center, and remove their entry by id.
 */
#include "Platform/Foundation/NotificationCenter.h"

#include <atomic>
#include <utility>

struct NotificationCenter::Entry {
    quint64 id;
    QString name;
    const void* object;
    Observer observer;
    // Atomic because post() reads it on its copied list without the lock, while remove() sets it
    // under the lock.
    std::atomic<bool> removed { false };
};

NotificationCenter::Token::Token(std::weak_ptr<NotificationCenter*> center, quint64 id)
    : m_center(std::move(center))
    , m_id(id)
{
}

NotificationCenter::Token::Token(Token&& other) noexcept
    : m_center(std::move(other.m_center))
    , m_id(std::exchange(other.m_id, 0))
{
}

NotificationCenter::Token& NotificationCenter::Token::operator=(Token&& other) noexcept
{
    if (this != &other) {
        reset();
        m_center = std::move(other.m_center);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

NotificationCenter::Token::~Token()
{
    reset();
}

void NotificationCenter::Token::reset()
{
    if (m_id == 0) {
        return;
    }
    // An expired pointer means the center is gone, so there is nothing left to remove.
    if (auto center = m_center.lock()) {
        (*center)->remove(m_id);
    }
    m_id = 0;
    m_center.reset();
}

NotificationCenter::NotificationCenter()
    : m_self(std::make_shared<NotificationCenter*>(this))
{
}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, const void* object, Observer observer)
{
    std::lock_guard lock(m_mutex);
    // Ids start at 1, so an id of 0 marks a token that holds nothing.
    const quint64 id = m_nextId++;
    auto entry = std::make_shared<Entry>();
    entry->id = id;
    entry->name = name;
    entry->object = object;
    entry->observer = std::move(observer);
    m_entries.push_back(std::move(entry));
    return Token(m_self, id);
}

void NotificationCenter::remove(quint64 id)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_entries, [id](const std::shared_ptr<Entry>& entry) {
        if (entry->id != id) {
            return false;
        }
        entry->removed = true;
        return true;
    });
}

void NotificationCenter::post(const Notification& notification)
{
    std::vector<std::shared_ptr<Entry>> receivers;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& entry : m_entries) {
            // An empty registered name matches every name and a null registered object matches
            // every object; for example, an entry with an empty name and object p receives every
            // post about p.
            const bool nameMatches = entry->name.isEmpty() || entry->name == notification.name;
            const bool objectMatches = entry->object == nullptr || entry->object == notification.object;
            if (nameMatches && objectMatches) {
                receivers.push_back(entry);
            }
        }
    }
    // An observer removed by an earlier observer of the same notification is skipped.
    for (const auto& entry : receivers) {
        if (!entry->removed) {
            entry->observer(notification);
        }
    }
}

void NotificationCenter::post(const QString& name, void* object, const QVariantMap& userInfo)
{
    post(Notification { name, object, userInfo });
}
