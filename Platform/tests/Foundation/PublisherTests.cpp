/*
 * Exercises the publisher library through Recorder, which subscribes with sink and keeps every
 * value, finish and failure it gets. Covers passthrough and current-value subjects, one-shot
 * futures, map and filter chains, and delivery moved onto a dispatch queue. It also covers
 * cancellation during delivery, including from another thread. Each test keeps its AnyCancellable
 * alive for as long as it expects deliveries.
 */
#include "Platform/Foundation/CurrentValueSubject.h"
#include "Platform/Foundation/Future.h"
#include "Platform/Foundation/PassthroughSubject.h"
#include "tests/support/TestSupport.h"

#include <QString>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Records what a sink received.
template <class T, class E> struct Recorder {
    // Values in arrival order.
    std::vector<T> values;
    // Counts finished completions only; failures go to failures.
    int finished = 0;
    std::vector<E> failures;

    // The returned cancellable must be kept: the recorder receives nothing once it is destroyed.
    AnyCancellable attach(const Publisher<T, E>& publisher)
    {
        return publisher.sink(
            [this](const Completion<E>& completion) {
                if (completion.isFailure()) {
                    failures.push_back(completion.error());
                } else {
                    ++finished;
                }
            },
            [this](const T& value) { values.push_back(value); });
    }
};

TEST(PassthroughSubject, DeliversToCurrentSubscribersAndEndsWithTheCompletion)
{
    PassthroughSubject<int, QString> subject;
    subject.send(0); // nobody listens yet: lost, as for any passthrough subject
    Recorder<int, QString> early;
    AnyCancellable earlySubscription = early.attach(subject);
    subject.send(1);
    Recorder<int, QString> late;
    AnyCancellable lateSubscription = late.attach(subject);
    subject.send(2);
    subject.send(Completion<QString>::failure(QStringLiteral("broken")));
    // After the failure, both this value and the later finish are ignored, which is why
    // early.finished stays 0.
    subject.send(3);
    subject.send(Completion<QString>::finished());

    EXPECT_EQ(early.values, (std::vector<int> { 1, 2 }));
    EXPECT_EQ(late.values, (std::vector<int> { 2 }));
    EXPECT_EQ(early.failures, (std::vector<QString> { QStringLiteral("broken") }));
    EXPECT_EQ(early.finished, 0);

    Recorder<int, QString> afterEnd;
    AnyCancellable afterEndSubscription = afterEnd.attach(subject);
    EXPECT_TRUE(afterEnd.values.empty());
    // A subscriber after the end gets no values, but the stored failure is replayed to it at once.
    EXPECT_EQ(afterEnd.failures, (std::vector<QString> { QStringLiteral("broken") }));
}

TEST(PassthroughSubject, CancelledOrDestroyedSubscriptionsReceiveNothing)
{
    PassthroughSubject<int> subject;
    Recorder<int, Never> cancelled;
    AnyCancellable subscription = cancelled.attach(subject);
    subject.send(1);
    subscription.cancel();
    subject.send(2);
    {
        Recorder<int, Never> scoped;
        AnyCancellable scopedSubscription = scoped.attach(subject);
        subject.send(3);
        EXPECT_EQ(scoped.values, (std::vector<int> { 3 }));
    }
    subject.send(4); // the scoped recorder is gone: a delivery would touch freed memory
    EXPECT_EQ(cancelled.values, (std::vector<int> { 1 }));
}

TEST(PassthroughSubject, SubscriberMayCancelItselfDuringDelivery)
{
    PassthroughSubject<int> subject;
    std::vector<int> seen;
    AnyCancellable subscription;
    subscription = subject.sink([&](const int& value) {
        seen.push_back(value);
        // Cancelling from inside its own callback must not wait for that callback, or it would
        // deadlock; the second value then never arrives.
        subscription.cancel();
    });
    subject.send(1);
    subject.send(2);
    EXPECT_EQ(seen, (std::vector<int> { 1 }));
}

TEST(PassthroughSubject, CancelWaitsForADeliveryInProgressOnAnotherThread)
{
    PassthroughSubject<int> subject;
    std::atomic<bool> inside = false;
    std::atomic<bool> release = false;
    std::atomic<int> callsAfterCancel = 0;
    std::atomic<bool> cancelled = false;
    AnyCancellable subscription = subject.sink([&](const int&) {
        if (cancelled) {
            ++callsAfterCancel;
        }
        inside = true;
        while (!release) {
            std::this_thread::yield();
        }
    });
    // The sender stays inside the callback until release is set, so the cancel below overlaps a
    // delivery in progress.
    std::thread sender([&] { subject.send(1); });
    while (!inside) {
        std::this_thread::yield();
    }
    std::thread canceller([&] {
        subscription.cancel();
        cancelled = true;
    });
    // Gives cancel 50 ms to return early; it must instead block until the spinning callback
    // finishes.
    QThread::msleep(50);
    EXPECT_FALSE(cancelled) << "cancel() returned while the callback was still running";
    release = true;
    canceller.join();
    sender.join();
    // Sent after the cancel has returned, so any call would be counted in callsAfterCancel.
    subject.send(2);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(callsAfterCancel, 0);
}

TEST(CurrentValueSubject, NewSubscribersGetTheCurrentValueFirst)
{
    CurrentValueSubject<QString> subject(QStringLiteral("a"));
    Recorder<QString, Never> first;
    AnyCancellable firstSubscription = first.attach(subject);
    subject.send(QStringLiteral("b"));
    Recorder<QString, Never> second;
    AnyCancellable secondSubscription = second.attach(subject);
    // setValue delivers like send, so both recorders get "c".
    subject.setValue(QStringLiteral("c"));

    EXPECT_EQ(subject.value(), QStringLiteral("c"));
    EXPECT_EQ(first.values, (std::vector<QString> { "a", "b", "c" }));
    EXPECT_EQ(second.values, (std::vector<QString> { "b", "c" }));

    subject.send(Completion<Never>::finished());
    // Ignored after the finish: the value stays "c" and nothing is delivered.
    subject.send(QStringLiteral("d"));
    EXPECT_EQ(subject.value(), QStringLiteral("c"));
    EXPECT_EQ(first.finished, 1);
}

TEST(Future, DeliversItsOneResultToEarlyAndLateSubscribers)
{
    Future<int, QString>::Promise keep;
    // The closure runs when the future is constructed and keeps the promise so the test can fulfil
    // it later.
    Future<int, QString> future([&](Future<int, QString>::Promise promise) { keep = promise; });
    Recorder<int, QString> early;
    AnyCancellable earlySubscription = early.attach(future);
    EXPECT_TRUE(early.values.empty());

    keep(Result<int, QString>::success(7));
    // Ignored: the first result is final, so both recorders see only 7.
    keep(Result<int, QString>::success(8)); // a promise is kept once
    Recorder<int, QString> late;
    // Subscribing after the result replays the value and the finish at once.
    AnyCancellable lateSubscription = late.attach(future);

    for (const auto* recorder : { &early, &late }) {
        EXPECT_EQ(recorder->values, (std::vector<int> { 7 }));
        EXPECT_EQ(recorder->finished, 1);
        EXPECT_TRUE(recorder->failures.empty());
    }

    Future<int, QString> failed(
        [](Future<int, QString>::Promise promise) { promise(Result<int, QString>::failure(QStringLiteral("no"))); });
    Recorder<int, QString> failure;
    AnyCancellable failureSubscription = failure.attach(failed);
    EXPECT_TRUE(failure.values.empty());
    EXPECT_EQ(failure.failures, (std::vector<QString> { QStringLiteral("no") }));
}

TEST(Publisher, MapAndFilterTransformValuesAndPassTheCompletion)
{
    PassthroughSubject<int, QString> subject;
    Recorder<QString, QString> recorder;
    AnyCancellable subscription
        = recorder.attach(subject.filter([](const int& value) { return value % 2 == 0; }).map([](const int& value) {
              return QString::number(value * 10);
          }));
    for (int value = 1; value <= 4; ++value) {
        subject.send(value);
    }
    subject.send(Completion<QString>::failure(QStringLiteral("end")));
    EXPECT_EQ(recorder.values, (std::vector<QString> { "20", "40" }));
    EXPECT_EQ(recorder.failures, (std::vector<QString> { "end" }));
}

TEST(Publisher, ReceiveOnMainQueueDeliversInOrderOnTheMainThread)
{
    PassthroughSubject<int> subject;
    std::vector<int> values;
    bool finished = false;
    bool allOnMain = true;
    AnyCancellable subscription = subject.receive(DispatchQueue::main())
                                      .sink(
                                          [&](const Completion<Never>&) {
                                              allOnMain = allOnMain && DispatchQueue::isMainThread();
                                              finished = true;
                                          },
                                          [&](const int& value) {
                                              allOnMain = allOnMain && DispatchQueue::isMainThread();
                                              values.push_back(value);
                                          });
    std::thread sender([&] {
        for (int value = 0; value < 100; ++value) {
            subject.send(value);
        }
        subject.send(Completion<Never>::finished());
    });
    sender.join();
    // The sender has finished, but deliveries wait on the main queue until the main thread, which
    // is blocked here, processes events.
    EXPECT_TRUE(values.empty()) << "delivery must wait for the main event loop";
    ASSERT_TRUE(TestSupport::waitUntil([&] { return finished; }));
    std::vector<int> expected(100);
    for (int value = 0; value < 100; ++value) {
        expected[value] = value;
    }
    EXPECT_EQ(values, expected);
    EXPECT_TRUE(allOnMain);
}

TEST(Publisher, ReceiveOnAConcurrentQueueKeepsTheOrder)
{
    PassthroughSubject<int> subject;
    std::mutex mutex;
    std::vector<int> values;
    std::atomic<bool> offMain = true;
    std::atomic<bool> finished = false;
    // The global queue runs work concurrently, yet receive must still deliver values in the order
    // they were sent.
    AnyCancellable subscription = subject.receive(DispatchQueue::global())
                                      .sink([&](const Completion<Never>&) { finished = true; },
                                          [&](const int& value) {
                                              offMain = offMain && !DispatchQueue::isMainThread();
                                              std::lock_guard lock(mutex);
                                              values.push_back(value);
                                          });
    for (int value = 0; value < 500; ++value) {
        subject.send(value);
    }
    subject.send(Completion<Never>::finished());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return finished.load(); }));
    std::lock_guard lock(mutex);
    ASSERT_EQ(values.size(), 500u);
    for (int value = 0; value < 500; ++value) {
        ASSERT_EQ(values[value], value);
    }
    EXPECT_TRUE(offMain);
}

TEST(Publisher, ResultTellsSuccessFromFailureEvenWithOneType)
{
    const auto success = Result<QString, QString>::success(QStringLiteral("v"));
    const auto failure = Result<QString, QString>::failure(QStringLiteral("e"));
    EXPECT_TRUE(success.isSuccess());
    EXPECT_FALSE(failure.isSuccess());
    EXPECT_EQ(success.get(), QStringLiteral("v"));
    // get() on a failure throws the stored error, so success and failure stay distinct when both
    // types are QString.
    EXPECT_THROW(failure.get(), QString);
}

} // namespace
