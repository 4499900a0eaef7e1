#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// A point on the monotonic clock; deadlines of blocking waits are given this way. The distant future
// is DispatchTime::max().
using DispatchTime = std::chrono::steady_clock::time_point;

// A queue that runs work items: the main queue (the Qt main thread's event loop), the shared global
// queues (the global thread pool, ordered by quality of service) or a private serial queue (one worker
// thread, items in the order they were added). Queues are handles: copies refer to the same queue.
class DispatchQueue {
public:
    // Higher classes are taken from the global pool's waiting list first.
    enum class QualityOfService { background, utility, standard, userInitiated, userInteractive };

    // The main thread; work reaches it through the QCoreApplication event loop.
    static DispatchQueue main();
    // The shared concurrent queue of the given class.
    static DispatchQueue global(QualityOfService qos = QualityOfService::standard);
    // A new serial queue. When the last handle goes away, the items already added run first and the
    // worker thread is then released; so the last handle must not be dropped by an item of the queue.
    explicit DispatchQueue(const QString& label);

    QString label() const;
    // Adds a work item and returns at once. Work for the main queue is dropped, with an error logged,
    // when there is no QCoreApplication.
    void async(std::function<void()> work) const;
    // Adds a work item after the delay has passed (measured on the main thread's event loop).
    void asyncAfter(std::chrono::milliseconds delay, std::function<void()> work) const;
    // Runs the work item on the queue and waits for it. Called from the queue's own thread (the main
    // thread for the main queue, the worker of a serial queue) it runs the item at once instead of
    // waiting for itself.
    void sync(const std::function<void()>& work) const;

    // True on the thread of the QCoreApplication (false when there is none).
    static bool isMainThread();

    bool operator==(const DispatchQueue& other) const { return m_queue == other.m_queue; }

    class Implementation;

private:
    explicit DispatchQueue(std::shared_ptr<Implementation> queue);
    std::shared_ptr<Implementation> m_queue;
};
