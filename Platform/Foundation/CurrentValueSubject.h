#pragma once

#include "Platform/Foundation/Publisher.h"

// A publisher that holds a current value: a new subscriber receives it at once, and each sent value
// replaces it and reaches every subscriber. After a completion, sends are ignored and new subscribers
// receive only the completion.
template <class T, class E = Never> class CurrentValueSubject : public Publisher<T, E> {
public:
    explicit CurrentValueSubject(T initial)
        : CurrentValueSubject(std::make_shared<State>(std::move(initial)))
    {
    }

    T value() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->value;
    }

    // Same as send(value).
    void setValue(const T& value) const { send(value); }

    void send(const T& value) const
    {
        std::vector<Subscriber<T, E>> receivers;
        {
            std::lock_guard lock(m_state->mutex);
            if (m_state->completion) {
                return;
            }
            m_state->value = value;
            receivers = m_state->snapshot();
        }
        for (const auto& receiver : receivers) {
            receiver.receiveValue(value);
        }
    }

    void send(const Completion<E>& completion) const { m_state->complete(completion); }

private:
    struct State : publisher_detail::Subscribers<T, E> {
        explicit State(T initial)
            : value(std::move(initial))
        {
        }
        T value;
    };

    explicit CurrentValueSubject(std::shared_ptr<State> state)
        : Publisher<T, E>([state](Subscriber<T, E> subscriber) {
            std::unique_lock lock(state->mutex);
            if (state->deliverCompletion(subscriber, lock)) {
                return AnyCancellable();
            }
            const T current = state->value;
            auto receiveValue = subscriber.receiveValue;
            AnyCancellable cancellable = state->add(std::move(subscriber), lock);
            receiveValue(current);
            return cancellable;
        })
        , m_state(std::move(state))
    {
    }

    std::shared_ptr<State> m_state;
};
