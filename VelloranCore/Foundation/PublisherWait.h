#pragma once

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Publisher.h"
#include "Platform/Foundation/Result.h"
#include "VelloranCore/Foundation/AppError.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Blocks the calling thread until the publisher completes (finishes or fails) or the deadline passes,
// handing each outcome (every value, then a failure) to the handler. A value alone does not end the
// wait. The subscription is cancelled before this returns, and no handler call happens afterwards.
// The publisher must deliver on another thread than the waiting one (or synchronously).
template <class T, class E>
void wait(
    const Publisher<T, E>& publisher, DispatchTime deadline, const std::function<void(const Result<T, E>&)>& handler)
{
    struct Gate {
        std::mutex mutex;
        std::condition_variable signal;
        bool completed = false;
    };
    auto gate = std::make_shared<Gate>();
    AnyCancellable subscription = publisher.sink(
        [gate, handler](const Completion<E>& completion) {
            if (completion.isFailure()) {
                handler(Result<T, E>::failure(completion.error()));
            }
            std::lock_guard lock(gate->mutex);
            gate->completed = true;
            gate->signal.notify_all();
        },
        [handler](const T& value) { handler(Result<T, E>::success(value)); });
    {
        std::unique_lock lock(gate->mutex);
        if (deadline == DispatchTime::max()) {
            gate->signal.wait(lock, [&] { return gate->completed; });
        } else {
            gate->signal.wait_until(lock, deadline, [&] { return gate->completed; });
        }
    }
    subscription.cancel();
}

// Waits as above and returns the last value received, throws the publisher's failure (as it is), or
// throws AppError::timeout() when the deadline passed first or the publisher finished without a value.
// A publisher that emits but never finishes yields its last value at the deadline.
template <class T, class E> T wait(const Publisher<T, E>& publisher, DispatchTime deadline)
{
    std::mutex mutex;
    std::optional<Result<T, E>> outcome;
    wait<T, E>(publisher, deadline, [&](const Result<T, E>& result) {
        std::lock_guard lock(mutex);
        outcome = result;
    });
    std::lock_guard lock(mutex);
    if (!outcome) {
        throw AppError::timeout();
    }
    return outcome->get();
}
