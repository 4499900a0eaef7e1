#pragma once

#include <QString>
#include <QThread>
#include <QThreadPool>

// A thread pool of its own for the availability checks of one priority. Its waiting checks can be
// dropped (`clear()`) without touching anyone else's work, which the shared global pool would not allow.
class PortCheckQueue : public QThreadPool {
public:
    // Checks mostly wait on the network, so many run at once.
    static constexpr int maxConcurrentChecks = 64;

    PortCheckQueue(const QString& name, QThread::Priority priority);
    PortCheckQueue() = delete;
};
