#pragma once

#include "Platform/Foundation/Publisher.h"
#include "Platform/Foundation/Result.h"

// A publisher of one eventual result. The closure given to the constructor runs at once and receives
// the promise, which it (or work it starts) calls once; later calls are ignored. Subscribers get the
// value followed by the finish, or the failure, as soon as the result is there.
template <class T, class E = Never> class Future : public Publisher<T, E> {
public:
    using Promise = std::function<void(const Result<T, E>&)>;

    explicit Future(const std::function<void(Promise)>& attemptToFulfill)
        : Future(std::make_shared<State>())
    {
        std::shared_ptr<State> state = m_state;
        attemptToFulfill([state](const Result<T, E>& result) { State::fulfill(state, result); });
    }

private:
    struct State : publisher_detail::Subscribers<T, E> {
        std::optional<Result<T, E>> result;

        static void deliver(const Subscriber<T, E>& subscriber, const Result<T, E>& result)
        {
            if (result.isSuccess()) {
                subscriber.receiveValue(result.value());
                subscriber.receiveCompletion(Completion<E>::finished());
            } else {
                subscriber.receiveCompletion(Completion<E>::failure(result.error()));
            }
        }

        static void fulfill(const std::shared_ptr<State>& state, const Result<T, E>& result)
        {
            std::vector<Subscriber<T, E>> receivers;
            {
                std::lock_guard lock(state->mutex);
                if (state->result) {
                    return;
                }
                state->result = result;
                receivers = state->takeAll();
            }
            for (const auto& receiver : receivers) {
                deliver(receiver, result);
            }
        }
    };

    explicit Future(std::shared_ptr<State> state)
        : Publisher<T, E>([state](Subscriber<T, E> subscriber) {
            std::unique_lock lock(state->mutex);
            if (state->result) {
                const Result<T, E> result = *state->result;
                lock.unlock();
                State::deliver(subscriber, result);
                return AnyCancellable();
            }
            return state->add(std::move(subscriber), lock);
        })
        , m_state(std::move(state))
    {
    }

    std::shared_ptr<State> m_state;
};
