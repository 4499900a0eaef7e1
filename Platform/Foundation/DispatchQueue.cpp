/*
 * Implements the three queue kinds behind shared handles. The main queue posts to the application
 * object's event loop, global queues feed the process-wide thread pool with a priority per quality
 * of service, and each serial queue owns a one-thread pool. A thread-local pointer records which
 * serial queue runs the current item, so sync() can run inline. Otherwise sync() posts the item
 * and blocks on a condition variable until it has run.
 */
#include "Platform/Foundation/DispatchQueue.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <condition_variable>
#include <mutex>

namespace {
Q_LOGGING_CATEGORY(lcDispatchQueue, "org.quorvex.osx.velloran.log.core.DispatchQueue", QtInfoMsg)

enum class Kind { main, global, serial };

// The serial queue whose item runs on this thread, so sync() from inside it runs inline.
thread_local const DispatchQueue::Implementation* currentSerialQueue = nullptr;
} // namespace

class DispatchQueue::Implementation {
public:
    Implementation(Kind kind, QString label, int priority)
        : kind(kind)
        , label(std::move(label))
        , priority(priority)
    {
        // A pool with one thread runs one item at a time, which is what makes the queue serial.
        if (kind == Kind::serial) {
            pool = std::make_unique<QThreadPool>();
            pool->setMaxThreadCount(1);
        }
    }

    ~Implementation()
    {
        if (pool) {
            // Waiting lets already added items finish before the pool and this object, which those
            // items point to, are destroyed.
            pool->waitForDone();
        }
    }

    void async(std::function<void()> work)
    {
        switch (kind) {
        case Kind::main: {
            QCoreApplication* app = QCoreApplication::instance();
            if (app == nullptr) {
                qCCritical(lcDispatchQueue) << "No application object: work for the main queue is dropped";
                return;
            }
            // A queued invocation makes the application thread's event loop run the work later,
            // never inside this call.
            QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
            return;
        }
        case Kind::global:
            QThreadPool::globalInstance()->start(std::move(work), priority);
            return;
        case Kind::serial:
            pool->start([this, work = std::move(work)] {
                // Set around each item so that runsOnCurrentThread(), and through it sync(), can
                // tell the caller is this queue's worker.
                currentSerialQueue = this;
                work();
                currentSerialQueue = nullptr;
            });
            return;
        }
    }

    bool runsOnCurrentThread() const
    {
        switch (kind) {
        case Kind::main:
            return DispatchQueue::isMainThread();
        case Kind::serial:
            return currentSerialQueue == this;
        case Kind::global:
            // Items of a global queue may run on any pool thread, so a caller is never treated as
            // being inside one.
            return false;
        }
        return false;
    }

    const Kind kind;
    const QString label;
    const int priority;
    std::unique_ptr<QThreadPool> pool;
};

DispatchQueue::DispatchQueue(std::shared_ptr<Implementation> queue)
    : m_queue(std::move(queue))
{
}

DispatchQueue::DispatchQueue(const QString& label)
    : m_queue(std::make_shared<Implementation>(Kind::serial, label, 0))
{
}

DispatchQueue DispatchQueue::main()
{
    static const auto queue
        = std::make_shared<Implementation>(Kind::main, QStringLiteral("org.quorvex.osx.velloran.main"), 0);
    return DispatchQueue(queue);
}

DispatchQueue DispatchQueue::global(QualityOfService qos)
{
    static const std::shared_ptr<Implementation> queues[] = {
        std::make_shared<Implementation>(Kind::global, QStringLiteral("org.quorvex.osx.velloran.global.background"), 0),
        std::make_shared<Implementation>(Kind::global, QStringLiteral("org.quorvex.osx.velloran.global.utility"), 1),
        std::make_shared<Implementation>(Kind::global, QStringLiteral("org.quorvex.osx.velloran.global.default"), 2),
        std::make_shared<Implementation>(
            Kind::global, QStringLiteral("org.quorvex.osx.velloran.global.user-initiated"), 3),
        std::make_shared<Implementation>(
            Kind::global, QStringLiteral("org.quorvex.osx.velloran.global.user-interactive"), 4),
    };
    // The enum's value indexes the table, so the table must follow its order: background is index
    // 0 with priority 0, userInteractive is index 4 with priority 4.
    return DispatchQueue(queues[static_cast<int>(qos)]);
}

QString DispatchQueue::label() const
{
    return m_queue->label;
}

void DispatchQueue::async(std::function<void()> work) const
{
    m_queue->async(std::move(work));
}

void DispatchQueue::asyncAfter(std::chrono::milliseconds delay, std::function<void()> work) const
{
    DispatchQueue target = *this;
    // The timer is made on the main thread, whose event loop drives it, and then hands the work to
    // target.async. The delay is therefore counted on the main loop whatever the target queue is.
    main().async([target, delay, work = std::move(work)]() mutable {
        QTimer::singleShot(delay, QCoreApplication::instance(),
            [target, work = std::move(work)]() mutable { target.async(std::move(work)); });
    });
}

void DispatchQueue::sync(const std::function<void()>& work) const
{
    // Without an application object nothing would ever run the main queue.
    const bool noMainLoop = m_queue->kind == Kind::main && QCoreApplication::instance() == nullptr;
    if (noMainLoop || m_queue->runsOnCurrentThread()) {
        work();
        return;
    }
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    // The item captures the locals by reference; they stay valid because the wait below returns
    // only after the item has set finished. Setting it under the mutex before notifying means the
    // waiter cannot miss the wakeup.
    m_queue->async([&] {
        work();
        std::lock_guard lock(mutex);
        finished = true;
        done.notify_all();
    });
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return finished; });
}

bool DispatchQueue::isMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}
