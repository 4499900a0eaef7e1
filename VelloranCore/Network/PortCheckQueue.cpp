/*
 * Names the pool, sets its thread priority and caps concurrent checks.
 */
#include "PortCheckQueue.h"

PortCheckQueue::PortCheckQueue(const QString& name, QThread::Priority priority)
{
    setObjectName(name);
    setThreadPriority(priority);
    setMaxThreadCount(maxConcurrentChecks);
}
