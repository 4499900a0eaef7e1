/*
 * Ties one observer registration, kept as an id and a weak reference to the store's observer list,
 * to the token's lifetime. A moved-from token keeps id 0, so it cancels nothing.
 */
#include "ObservationToken.h"

#include "StoreObservers.h"

#include <utility>

ObservationToken::ObservationToken(std::weak_ptr<StoreObservers> observers, quint64 id)
    : m_observers(std::move(observers))
    , m_id(id)
{
}

ObservationToken::~ObservationToken()
{
    cancel();
}

ObservationToken::ObservationToken(ObservationToken&& other) noexcept
    : m_observers(std::move(other.m_observers))
    , m_id(std::exchange(other.m_id, 0))
{
}

ObservationToken& ObservationToken::operator=(ObservationToken&& other) noexcept
{
    if (this != &other) {
        // Drops this token's own registration before taking over the other's.
        cancel();
        m_observers = std::move(other.m_observers);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void ObservationToken::cancel()
{
    if (m_id == 0) {
        return;
    }
    // The observer list may already be gone with its store, leaving nothing to remove.
    if (const auto observers = m_observers.lock()) {
        observers->remove(m_id);
    }
    m_id = 0;
    m_observers.reset();
}

bool ObservationToken::isActive() const
{
    return m_id != 0 && !m_observers.expired();
}
