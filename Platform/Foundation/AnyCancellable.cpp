/*
 * Owns one cancel callback and runs it at most once: on cancel(), on destruction, or when a move
 * assignment replaces it. A move leaves the source empty, so only one owner can run it.
 */
#include "Platform/Foundation/AnyCancellable.h"

#include <utility>

AnyCancellable::AnyCancellable(std::function<void()> cancel)
    : m_cancel(std::move(cancel))
{
}

AnyCancellable::AnyCancellable(AnyCancellable&& other) noexcept
    : m_cancel(std::exchange(other.m_cancel, nullptr))
{
}

AnyCancellable& AnyCancellable::operator=(AnyCancellable&& other) noexcept
{
    if (this != &other) {
        cancel();
        m_cancel = std::exchange(other.m_cancel, nullptr);
    }
    return *this;
}

AnyCancellable::~AnyCancellable()
{
    cancel();
}

void AnyCancellable::cancel()
{
    // Taking the callback out before calling it turns a second cancel(), even one made from inside
    // the callback, into a no-op.
    if (auto cancel = std::exchange(m_cancel, nullptr)) {
        cancel();
    }
}

void AnyCancellable::store(std::vector<AnyCancellable>& collection) &&
{
    collection.push_back(std::move(*this));
}
