#pragma once

#include "VelloranCore/Edit/DeferredVerdict.h"
#include "VelloranCore/Edit/EntryEdit.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>

// The edits of the configuration that the window, the import of an ssh command and scripting ask for, made
// one at a time in the order they were asked for, each on the configuration as every edit before it left
// it. The verdict of an edit (DeferredVerdict) and a value the installed ssh must judge are worked out off
// the thread the edits are made on, which meanwhile serves the window and the calls that only read; the edit
// is then made again from its start. An edit that needs neither is made before `add` returns when none
// waits before it.
class EditQueue : public QObject {
public:
    // What one try of an edit came to.
    struct Try {
        enum class Kind {
            // Made or refused for good: `tell` gives the outcome.
            ended,
            // Tried again at once, with every check.
            again,
            // Taken back awaiting its verdict (DeferredVerdict); tried again once it is kept.
            awaitingVerdict,
            // Waits for ssh to judge `line`; tried again with it as `judged` once ssh takes it.
            awaitingSsh,
        };
        Kind kind = Kind::ended;
        QString line;
        // Tells the outcome once the edit has left the queue, outside the try.
        std::function<void()> tell;

        static Try ended(std::function<void()> tell) { return { Kind::ended, {}, std::move(tell) }; }
        static Try again() { return { Kind::again, {}, {} }; }
        static Try awaitingVerdict() { return { Kind::awaitingVerdict, {}, {} }; }
        static Try awaitingSsh(const QString& line) { return { Kind::awaitingSsh, line, {} }; }
    };

    struct Edit {
        // The edit is dropped, untold, once its context is gone.
        QPointer<QObject> context;
        // Makes the edit, with the line ssh took when it judged one. It runs again from its start for each
        // try, so it finds what it changes anew.
        std::function<Try(const EntryEdit::Judged& judged)> attempt;
        // Runs when ssh refuses the line the edit waited for: the edit ends so.
        std::function<void(const QString& refusal)> sshRefused;
    };

    explicit EditQueue(QObject* parent = nullptr);
    ~EditQueue() override;
    EditQueue(const EditQueue&) = delete;
    EditQueue& operator=(const EditQueue&) = delete;

    // The application's queue, which every door of edits shares so that their edits keep one order; made
    // with the application, on its thread.
    static EditQueue& shared();

    // Queues `edit` after those waiting, trying it at once when none waits.
    void add(Edit edit);
    // No edit waits.
    bool idle() const { return m_edits.empty(); }
    // Whether what is asked for now comes in its turn: no edit waits, or one is being tried or telling its
    // outcome now (a script's Save, a save the outcome asks for).
    bool inTurn() const { return m_edits.empty() || m_advancing; }

    // Whether a refusal of the edit being tried is its outcome. A sketch that skipped checks is made again
    // with every check, which gives the refusal the edit made in place would get, in the same words.
    static bool refusalStands();
    // The outcome of an EntryEdit result as a try: made or refused for good ends it, telling `tell`.
    static Try tried(const EntryEdit::Result& result, std::function<void()> tell);

private:
    struct Waiting {
        Edit edit;
        EntryEdit::Judged judged;
        int attempts = 0;
    };
    // Tries the edits waiting, from the first, until one waits for work done off this thread.
    void advance();
    // Has the first edit's verdict worked out on a worker, then goes on.
    void judgeElsewhere(const DeferredVerdict::Awaited& awaited);
    // Has ssh judge the first edit's line on a worker, then goes on.
    void askSsh(const QString& line);
    // Runs `work` on a worker and `then` with its outcome back on this queue's thread, unless the queue is
    // gone by then.
    template <class Work, class Then> void elsewhere(Work work, Then then);

    std::deque<Waiting> m_edits;
    // The first edit waits for work done off this thread.
    bool m_waiting = false;
    // Tries run now: an outcome told in a nested event loop does not start another.
    bool m_advancing = false;
};
