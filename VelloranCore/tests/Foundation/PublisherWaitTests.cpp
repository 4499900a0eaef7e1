/*
 * Tests the blocking wait() that turns a publisher or future into a plain return value or a thrown
 * error before a deadline. A table of cases drives a PassthroughSubject from a second thread. Each
 * case checks whether wait returned a value, threw the publisher's failure text, or threw an
 * AppError of kind timeout, and whether it answered early or only at the deadline. Further tests
 * check that resolved futures answer at once and that a future resolved later on a global dispatch
 * queue is awaited. A last test checks that the handler form of wait makes no handler call after
 * it has returned.
 */
#include "Platform/Foundation/Future.h"
#include "Platform/Foundation/PassthroughSubject.h"
#include "VelloranCore/Foundation/PublisherWait.h"
#include "tests/support/TestSupport.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <variant>
#include <vector>

namespace {

using namespace std::chrono_literals;

// One step of what the publisher does, from another thread after the wait began.
struct Step {
    // kind picks which form of subject.send the publisher thread uses; number is read only for
    // value steps.
    enum Kind { value, finish, fail } kind;
    int number = 0;
};

struct Outcome {
    // returns means value holds what wait gave back; throwsFailure means the publisher's failure
    // text was thrown; throwsTimeout means an AppError of kind timeout was thrown.
    enum Kind { returns, throwsFailure, throwsTimeout } kind;
    int value = 0;
};

struct WaitCase {
    const char* name;
    std::vector<Step> steps;
    Outcome expected;
    // Whether the answer comes at the deadline (true) or as soon as the publisher completed.
    bool atDeadline;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const WaitCase& c, std::ostream* os)
{
    *os << c.name;
}

constexpr auto kDeadline = 3000ms;

class PublisherWait : public ::testing::TestWithParam<WaitCase> { };

TEST_P(PublisherWait, GivesTheOutcomeOfTheTable)
{
    const WaitCase& c = GetParam();
    PassthroughSubject<int, QString> subject;
    // The steps are sent once wait() has subscribed: a subject hands nothing to later subscribers.
    std::atomic<bool> subscribed = false;
    // The wrapping publisher sets `subscribed` only after the subscriber is attached to the
    // subject; the publisher thread spins on that flag, so no step can be sent before wait
    // listens.
    const Publisher<int, QString> waited([&](Subscriber<int, QString> subscriber) {
        AnyCancellable subscription = subject.subscribe(std::move(subscriber));
        subscribed = true;
        return subscription;
    });
    std::thread publisher([&] {
        while (!subscribed) {
            QThread::msleep(1);
        }
        for (const Step& step : c.steps) {
            switch (step.kind) {
            case Step::value:
                subject.send(step.number);
                break;
            case Step::finish:
                subject.send(Completion<QString>::finished());
                break;
            case Step::fail:
                subject.send(Completion<QString>::failure(QStringLiteral("boom")));
                break;
            }
        }
    });
    // A wait that must end before its deadline gets one that only a hang reaches: the publisher's thread
    // may be slow to run on a busy machine.
    const auto deadline = c.atDeadline ? std::chrono::milliseconds(kDeadline) : TestSupport::hangCap;
    const auto start = std::chrono::steady_clock::now();
    Outcome outcome { Outcome::returns };
    try {
        // wait takes an absolute time point, here measured from the same start used for elapsed.
        outcome.value = wait(waited, start + deadline);
    } catch (const QString& failure) {
        EXPECT_EQ(failure, QStringLiteral("boom"));
        outcome.kind = Outcome::throwsFailure;
    } catch (const AppError& error) {
        EXPECT_EQ(error.kind(), AppError::Case::timeout);
        outcome.kind = Outcome::throwsTimeout;
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // elapsed is taken before the join so only the wait is timed; the join keeps the thread's
    // references to c, subject and subscribed alive until it stops.
    publisher.join();

    EXPECT_EQ(outcome.kind, c.expected.kind);
    if (c.expected.kind == Outcome::returns) {
        EXPECT_EQ(outcome.value, c.expected.value);
    }
    if (c.atDeadline) {
        EXPECT_GE(elapsed, deadline);
    } else {
        EXPECT_LT(elapsed, deadline) << "a completed publisher must not wait for the deadline";
    }
}

INSTANTIATE_TEST_SUITE_P(Outcomes, PublisherWait,
    ::testing::Values(
        WaitCase { "valueThenFinish", { { Step::value, 1 }, { Step::finish } }, { Outcome::returns, 1 }, false },
        WaitCase { "failure", { { Step::fail } }, { Outcome::throwsFailure }, false },
        WaitCase { "valuesThenFailure", { { Step::value, 1 }, { Step::fail } }, { Outcome::throwsFailure }, false },
        WaitCase { "finishWithoutValue", { { Step::finish } }, { Outcome::throwsTimeout }, false },
        WaitCase { "valuesWithoutFinish", { { Step::value, 1 }, { Step::value, 2 } }, { Outcome::returns, 2 }, true },
        WaitCase { "deadlineFirst", {}, { Outcome::throwsTimeout }, true }),
    [](const ::testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

TEST(PublisherWaitCalls, ResolvedFuturesAnswerAtOnce)
{
    const auto distant = DispatchTime::max();
    Future<QString, AppError> ready(
        [](auto promise) { promise(Result<QString, AppError>::success(QStringLiteral("secret"))); });
    // A future that resolved while being built returns its value even with the farthest deadline.
    EXPECT_EQ(wait(ready, distant), QStringLiteral("secret"));

    Future<QString, AppError> failed(
        [](auto promise) { promise(Result<QString, AppError>::failure(AppError::keychainAccessNotFound())); });
    try {
        // The future's own AppError is thrown unchanged, so its kind is kept.
        wait(failed, distant);
        FAIL() << "the failure must be thrown";
    } catch (const AppError& error) {
        EXPECT_EQ(error.kind(), AppError::Case::keychainAccessNotFound);
    }
}

TEST(PublisherWaitCalls, DistantFutureWaitsForAValueFromAnotherThread)
{
    // The promise is fulfilled 50ms later on a global queue; wait with DispatchTime::max() must
    // block until then rather than time out.
    Future<int, Never> later([](Future<int, Never>::Promise promise) {
        DispatchQueue::global().async([promise] {
            QThread::msleep(50);
            promise(Result<int, Never>::success(5));
        });
    });
    EXPECT_EQ(wait(later, DispatchTime::max()), 5);
}

TEST(PublisherWaitCalls, NoHandlerCallAfterTheWaitReturned)
{
    PassthroughSubject<int, QString> subject;
    std::atomic<int> calls = 0;
    std::atomic<bool> returned = false;
    std::atomic<int> callsAfterReturn = 0;
    std::atomic<bool> stop = false;
    std::thread publisher([&] {
        while (!stop) {
            subject.send(1);
        }
    });
    // The publisher sends without pause and never completes, so only the 100ms deadline ends this
    // wait. The handler counts each Result and also counts calls seen once `returned` is set.
    wait<int, QString>(subject, std::chrono::steady_clock::now() + 100ms, [&](const Result<int, QString>&) {
        ++calls;
        if (returned) {
            ++callsAfterReturn;
        }
    });
    // After the return the publisher keeps sending for another 50ms; any handler call in that
    // window shows up in callsAfterReturn.
    returned = true;
    QThread::msleep(50);
    stop = true;
    publisher.join();
    // calls above zero shows the handler ran during the wait, so the zero below is not trivially
    // true.
    EXPECT_GT(calls, 0);
    EXPECT_EQ(callsAfterReturn, 0);
}

} // namespace
