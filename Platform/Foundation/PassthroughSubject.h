#pragma once

#include "Platform/Foundation/Publisher.h"

// A publisher that hands each sent value to the subscribers present at that moment. After a
// completion, further sends are ignored and new subscribers receive only the completion.
template <class T, class E = Never> class PassthroughSubject : public Publisher<T, E> {
public:
    PassthroughSubject()
        : PassthroughSubject(std::make_shared<publisher_detail::Subscribers<T, E>>())
    {
    }

    void send(const T& value) const
    {
        std::vector<Subscriber<T, E>> receivers;
        {
            std::lock_guard lock(m_state->mutex);
            if (m_state->completion) {
                return;
            }
            receivers = m_state->snapshot();
        }
        for (const auto& receiver : receivers) {
            receiver.receiveValue(value);
        }
    }

    void send(const Completion<E>& completion) const { m_state->complete(completion); }

private:
    using State = publisher_detail::Subscribers<T, E>;

    explicit PassthroughSubject(std::shared_ptr<State> state)
        : Publisher<T, E>([state](Subscriber<T, E> subscriber) {
            std::unique_lock lock(state->mutex);
            if (state->deliverCompletion(subscriber, lock)) {
                return AnyCancellable();
            }
            return state->add(std::move(subscriber), lock);
        })
        , m_state(std::move(state))
    {
    }

    std::shared_ptr<State> m_state;
};
