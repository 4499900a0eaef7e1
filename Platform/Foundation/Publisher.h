#pragma once

#include "Platform/Foundation/AnyCancellable.h"
#include "Platform/Foundation/DispatchQueue.h"

#include <QtGlobal>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// A failure type for publishers that cannot fail.
struct Never { };

// How a publisher ended: finished normally, or failed with an error.
template <class E> class Completion {
public:
    static Completion finished() { return Completion(); }
    static Completion failure(E error)
    {
        Completion completion;
        completion.m_error.emplace(std::move(error));
        return completion;
    }

    bool isFailure() const { return m_error.has_value(); }
    // The error; only valid for a failure.
    const E& error() const { return *m_error; }

private:
    std::optional<E> m_error;
};

// The two callbacks a publisher calls: values, then at most one completion.
template <class T, class E = Never> struct Subscriber {
    std::function<void(const T&)> receiveValue;
    std::function<void(const Completion<E>&)> receiveCompletion;
};

namespace publisher_detail {

// The end of a sink() subscription. Deliveries are serialised, and cancel() waits for a delivery in
// progress on another thread, so no callback runs once cancel() has returned (a callback that cancels
// its own subscription returns normally).
template <class T, class E> class SinkState {
public:
    SinkState(std::function<void(const Completion<E>&)> receiveCompletion, std::function<void(const T&)> receiveValue)
        : m_receiveCompletion(std::move(receiveCompletion))
        , m_receiveValue(std::move(receiveValue))
    {
    }

    void receive(const T& value)
    {
        std::lock_guard lock(m_mutex);
        if (!m_done && m_receiveValue) {
            m_receiveValue(value);
        }
    }

    void complete(const Completion<E>& completion)
    {
        std::lock_guard lock(m_mutex);
        if (m_done) {
            return;
        }
        m_done = true;
        if (m_receiveCompletion) {
            m_receiveCompletion(completion);
        }
    }

    void cancel()
    {
        std::lock_guard lock(m_mutex);
        m_done = true;
    }

private:
    std::recursive_mutex m_mutex;
    bool m_done = false;
    std::function<void(const Completion<E>&)> m_receiveCompletion;
    std::function<void(const T&)> m_receiveValue;
};

// Hands events to a queue one after another, in the order they arrived, even on a concurrent queue.
class SerialRelay : public std::enable_shared_from_this<SerialRelay> {
public:
    explicit SerialRelay(DispatchQueue queue)
        : m_queue(std::move(queue))
    {
    }

    void enqueue(std::function<void()> event)
    {
        {
            std::lock_guard lock(m_mutex);
            m_events.push_back(std::move(event));
            if (m_draining) {
                return;
            }
            m_draining = true;
        }
        m_queue.async([self = shared_from_this()] { self->drain(); });
    }

private:
    void drain()
    {
        for (;;) {
            std::function<void()> event;
            {
                std::lock_guard lock(m_mutex);
                if (m_events.empty()) {
                    m_draining = false;
                    return;
                }
                event = std::move(m_events.front());
                m_events.pop_front();
            }
            event();
        }
    }

    DispatchQueue m_queue;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_events;
    bool m_draining = false;
};

// The subscribers of a subject or future and how the source ended. Events are delivered outside the
// lock, so a callback may send, subscribe or cancel on the same source.
template <class T, class E> class Subscribers : public std::enable_shared_from_this<Subscribers<T, E>> {
public:
    // Registers a subscriber while the caller holds the lock, then releases the lock. The caller has
    // checked that the source has not ended yet.
    AnyCancellable add(Subscriber<T, E> subscriber, std::unique_lock<std::mutex>& lock)
    {
        const quint64 id = m_nextId++;
        m_subscribers.emplace_back(id, std::move(subscriber));
        lock.unlock();
        std::weak_ptr<Subscribers> weak = this->shared_from_this();
        return AnyCancellable([weak, id] {
            if (auto self = weak.lock()) {
                self->remove(id);
            }
        });
    }

    void remove(quint64 id)
    {
        std::lock_guard lock(mutex);
        std::erase_if(m_subscribers, [id](const auto& entry) { return entry.first == id; });
    }

    // The current subscribers, copied under the caller's lock.
    std::vector<Subscriber<T, E>> snapshot() const
    {
        std::vector<Subscriber<T, E>> copy;
        copy.reserve(m_subscribers.size());
        for (const auto& entry : m_subscribers) {
            copy.push_back(entry.second);
        }
        return copy;
    }

    // Takes every subscriber out, under the caller's lock: after an ending nobody stays subscribed.
    std::vector<Subscriber<T, E>> takeAll()
    {
        std::vector<Subscriber<T, E>> all = snapshot();
        m_subscribers.clear();
        return all;
    }

    // Under the caller's lock: when the source has ended, releases the lock, hands the subscriber the
    // completion and returns true; otherwise keeps the lock and returns false.
    bool deliverCompletion(const Subscriber<T, E>& subscriber, std::unique_lock<std::mutex>& lock)
    {
        if (!completion) {
            return false;
        }
        const Completion<E> end = *completion;
        lock.unlock();
        subscriber.receiveCompletion(end);
        return true;
    }

    // Ends the source once: records the completion and hands it to every subscriber; later endings are
    // ignored.
    void complete(const Completion<E>& end)
    {
        std::vector<Subscriber<T, E>> receivers;
        {
            std::lock_guard lock(mutex);
            if (completion) {
                return;
            }
            completion = end;
            receivers = takeAll();
        }
        for (const auto& receiver : receivers) {
            receiver.receiveCompletion(end);
        }
    }

    std::mutex mutex;
    std::optional<Completion<E>> completion;

private:
    quint64 m_nextId = 0;
    std::vector<std::pair<quint64, Subscriber<T, E>>> m_subscribers;
};

} // namespace publisher_detail

// A type-erased publisher of values of type T that may fail with E. Publishers are handles: copies
// subscribe to the same source. Subjects and futures are publishers too.
template <class T, class E = Never> class Publisher {
public:
    using Output = T;
    using Failure = E;
    using SubscribeFunction = std::function<AnyCancellable(Subscriber<T, E>)>;

    explicit Publisher(SubscribeFunction subscribe)
        : m_subscribe(std::move(subscribe))
    {
    }

    // Low-level subscription: the callbacks get every event; prefer sink(), which also guarantees
    // that nothing is delivered after cancellation.
    AnyCancellable subscribe(Subscriber<T, E> subscriber) const { return m_subscribe(std::move(subscriber)); }

    // Subscribes with a completion and a value callback. The subscription lasts until the returned
    // cancellable is cancelled or destroyed; once cancel() has returned, no callback runs.
    [[nodiscard]] AnyCancellable sink(
        std::function<void(const Completion<E>&)> receiveCompletion, std::function<void(const T&)> receiveValue) const
    {
        auto state = std::make_shared<publisher_detail::SinkState<T, E>>(
            std::move(receiveCompletion), std::move(receiveValue));
        auto upstream = std::make_shared<AnyCancellable>(
            subscribe(Subscriber<T, E> { [state](const T& value) { state->receive(value); },
                [state](const Completion<E>& completion) { state->complete(completion); } }));
        return AnyCancellable([state, upstream] {
            state->cancel();
            upstream->cancel();
        });
    }

    // Subscribes to values only; the completion is ignored.
    [[nodiscard]] AnyCancellable sink(std::function<void(const T&)> receiveValue) const
    {
        return sink(nullptr, std::move(receiveValue));
    }

    // Values transformed by a function.
    template <class F> auto map(F transform) const
    {
        using U = std::decay_t<std::invoke_result_t<F&, const T&>>;
        Publisher upstream = *this;
        return Publisher<U, E>([upstream, transform](Subscriber<U, E> downstream) {
            return upstream.subscribe(Subscriber<T, E> {
                [transform, receive = downstream.receiveValue](const T& value) { receive(transform(value)); },
                downstream.receiveCompletion });
        });
    }

    // Only the values for which the predicate holds.
    Publisher filter(std::function<bool(const T&)> isIncluded) const
    {
        Publisher upstream = *this;
        return Publisher([upstream, isIncluded](Subscriber<T, E> downstream) {
            return upstream.subscribe(
                Subscriber<T, E> { [isIncluded, receive = downstream.receiveValue](const T& value) {
                                      if (isIncluded(value)) {
                                          receive(value);
                                      }
                                  },
                    downstream.receiveCompletion });
        });
    }

    // Delivers values and completion on the given queue, in their original order.
    Publisher receive(DispatchQueue on) const
    {
        Publisher upstream = *this;
        return Publisher([upstream, on](Subscriber<T, E> downstream) {
            auto relay = std::make_shared<publisher_detail::SerialRelay>(on);
            return upstream.subscribe(Subscriber<T, E> { [relay, receive = downstream.receiveValue](const T& value) {
                                                            relay->enqueue([receive, value] { receive(value); });
                                                        },
                [relay, complete = downstream.receiveCompletion](const Completion<E>& completion) {
                    relay->enqueue([complete, completion] { complete(completion); });
                } });
        });
    }

    Publisher eraseToAnyPublisher() const { return *this; }

private:
    SubscribeFunction m_subscribe;
};
