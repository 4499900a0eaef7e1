#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

// Turns SIGTERM and SIGINT into a call on the event loop's thread: the handler only writes a byte to a
// pipe, which is all a signal handler may safely do, and the loop reads it and emits terminationRequested.
// One instance per process.
class TerminationWatcher final : public QObject {
    Q_OBJECT
public:
    explicit TerminationWatcher(QObject* parent = nullptr);
    // Restores the previous signal handlers.
    ~TerminationWatcher() override;

signals:
    void terminationRequested(int signalNumber);

private:
    void readPipe();

    std::unique_ptr<QSocketNotifier> m_notifier;
};
