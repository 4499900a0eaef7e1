#pragma once

#include <QtGlobal>

#include <memory>

class StoreObservers;

// Keeps one observer of a store registered; destroying or cancelling the token unregisters it. The
// token may outlive its store.
class ObservationToken {
public:
    ObservationToken() = default;
    ~ObservationToken();
    ObservationToken(ObservationToken&& other) noexcept;
    ObservationToken& operator=(ObservationToken&& other) noexcept;
    ObservationToken(const ObservationToken&) = delete;
    ObservationToken& operator=(const ObservationToken&) = delete;

    void cancel();
    bool isActive() const;

private:
    friend class StoreObservers;
    ObservationToken(std::weak_ptr<StoreObservers> observers, quint64 id);

    std::weak_ptr<StoreObservers> m_observers;
    quint64 m_id = 0;
};
