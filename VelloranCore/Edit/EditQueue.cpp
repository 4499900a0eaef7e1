/*
 * Runs configuration edits one at a time, in the order they were queued. Each one is retried from
 * scratch until it ends for good. Each attempt runs inside a scoped DeferredVerdict: a sketch
 * first, then full tries, and after three attempts with none open, so the verdict is worked out in
 * place. An attempt that needs ssh's verdict on a line, or a deferred reading verdict, sends that
 * work to a thread-pool worker through `elsewhere` and sets `m_waiting`, which stops the loop. The
 * result comes back on the application thread, is stored, and `advance` runs again.
 */
#include "VelloranCore/Edit/EditQueue.h"

#include "VelloranCore/Reading/ConfigValueCheck.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <optional>

EditQueue::EditQueue(QObject* parent)
    : QObject(parent)
{
}

EditQueue::~EditQueue() = default;

EditQueue& EditQueue::shared()
{
    // A QPointer, so a queue deleted along with its parent is made again on the next call rather
    // than left dangling.
    static QPointer<EditQueue> queue;
    if (!queue) {
        queue = new EditQueue(QCoreApplication::instance());
    }
    return *queue;
}

void EditQueue::add(Edit edit)
{
    m_edits.push_back({ std::move(edit), {}, 0 });
    // With more than one edit queued, an earlier one is already advancing or waiting, and it will
    // reach this one in turn.
    if (m_edits.size() == 1) {
        advance();
    }
}

bool EditQueue::refusalStands()
{
    const DeferredVerdict* deferred = DeferredVerdict::open();
    // A refusal counts in every case except a sketch that skipped checks: that one is retried with
    // every check.
    return !deferred || !deferred->sketching() || !deferred->skippedChecks();
}

EditQueue::Try EditQueue::tried(const EntryEdit::Result& result, std::function<void()> tell)
{
    if (result.awaitsVerdict) {
        return Try::awaitingVerdict();
    }
    // A refused sketch that skipped checks becomes `again`, so the full try decides the refusal
    // and its wording.
    if (result.refused() && !refusalStands()) {
        return Try::again();
    }
    return Try::ended(std::move(tell));
}

void EditQueue::advance()
{
    // An outcome told in a nested event loop may call `add`; the outer loop picks the new edit up,
    // so this call returns at once.
    if (m_advancing) {
        return;
    }
    m_advancing = true;
    // A sketch of the edit, then the edit with every check; past these, a verdict still missing (the
    // configuration keeps changing under the edit) is worked out here.
    constexpr int deferredAttempts = 3;
    // The loop stops when the queue is empty or the first edit is waiting for a worker.
    while (!m_edits.empty() && !m_waiting) {
        Waiting& first = m_edits.front();
        if (!first.edit.context) {
            m_edits.pop_front();
            continue;
        }
        // Example: attempt 0 is a sketch, attempts 1 and 2 are full with a deferred verdict, and
        // attempt 3 and later have none open, so EntryEdit judges the edit in place.
        const int attempt = first.attempts++;
        Try outcome;
        std::optional<DeferredVerdict::Awaited> awaited;
        {
            // Scoped so the verdict closes, restoring any outer open one, before the outcome is
            // handled; `awaited` is copied out first because it does not outlive the scope.
            std::optional<DeferredVerdict> deferred;
            if (attempt < deferredAttempts) {
                deferred.emplace(attempt == 0 ? DeferredVerdict::Mode::sketch : DeferredVerdict::Mode::full);
            }
            outcome = first.edit.attempt(first.judged);
            if (deferred) {
                awaited = deferred->awaited();
            }
        }
        switch (outcome.kind) {
        case Try::Kind::again:
            break;
        case Try::Kind::awaitingVerdict:
            // With nothing awaited (the texts alone decided), the loop simply retries with the
            // next attempt number.
            if (awaited) {
                judgeElsewhere(*awaited);
            }
            break;
        case Try::Kind::awaitingSsh:
            askSsh(outcome.line);
            break;
        case Try::Kind::ended:
            m_edits.pop_front();
            if (outcome.tell) {
                outcome.tell();
            }
            break;
        }
    }
    m_advancing = false;
}

template <class Work, class Then> void EditQueue::elsewhere(Work work, Then then)
{
    m_waiting = true;
    QPointer<EditQueue> self(this);
    // `work` runs on the worker and the result is sent back queued to the application object, so
    // `then` runs on that object's thread.
    QThreadPool::globalInstance()->start([self, work = std::move(work), then = std::move(then)]() mutable {
        auto outcome = work();
        // Back on the queue's thread; dropped with the queue when it is gone by then.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, then = std::move(then), outcome = std::move(outcome)]() mutable {
                // The self check also covers the `this` that `then` captures in `judgeElsewhere`
                // and `askSsh`.
                if (self) {
                    self->m_waiting = false;
                    then(std::move(outcome));
                }
            },
            Qt::QueuedConnection);
    });
}

void EditQueue::judgeElsewhere(const DeferredVerdict::Awaited& awaited)
{
    elsewhere(
        [before = awaited.beforeSource, after = awaited.afterSource] { return DeferredVerdict::judge(before, after); },
        [this, awaited](DeferredVerdict::Verdict verdict) {
            // Kept until the edit made again takes it; one dropped before that is let go elsewhere.
            if (std::optional<DeferredVerdict::Verdict> dropped = DeferredVerdict::keep(awaited, std::move(verdict))) {
                // Freeing the evicted reading happens on a worker, not on this thread.
                DeferredVerdict::letGoElsewhere(std::move(dropped->after));
            }
            advance();
        });
}

void EditQueue::askSsh(const QString& line)
{
    elsewhere([line] { return ConfigValueCheck::sshVerdict(line); },
        [this, line](const std::optional<QString>& refusal) {
            Waiting& first = m_edits.front();
            if (refusal) {
                // The edit is moved out and popped before `sshRefused` runs, so the callback sees
                // it already gone from the queue.
                const Edit edit = std::move(first.edit);
                m_edits.pop_front();
                if (edit.context && edit.sshRefused) {
                    edit.sshRefused(*refusal);
                }
            } else {
                // The edit runs again from its start on the configuration as it is now, with the line ssh took.
                first.judged = line;
                // Resetting the count restarts the edit with a sketch, on the configuration as it
                // is now, carrying the accepted line so `lineForSsh` does not ask again.
                first.attempts = 0;
            }
            advance();
        });
}
