/*
 * Collects pairs of undo and redo functions into groups. record appends to the open group, and
 * closeOpenGroup moves that group onto m_undo. undo runs a group's undo functions newest first and
 * moves the group to m_redo; redo runs its redo functions in order and moves it back. m_depth
 * counts nested beginGroup calls, and at depth 0 the open group is implicit and is closed by a
 * queued call. Transactions hold their changes in m_transaction until the outermost commit hands
 * them to record, or a rollback reverts them.
 */
#include "UndoStack.h"

#include <QCoreApplication>
#include <QThread>

#include <utility>

UndoStack::UndoStack(QObject* parent)
    : QObject(parent)
{
}

void UndoStack::registerAction(std::function<void()> undo, std::function<void()> redo)
{
    // The functions run by undo or redo make changes of their own; dropping them keeps the
    // replayed group from growing and the redo list from being cleared.
    if (m_state != State::Idle) {
        return;
    }
    if (inTransaction()) {
        // Held even while registration is disabled, so that a rollback can revert it; the flag
        // decides whether a commit turns it into an undo step.
        m_transaction.push_back({ std::move(undo), std::move(redo), m_disabled == 0 });
        return;
    }
    if (m_disabled > 0) {
        return;
    }
    record(std::move(undo), std::move(redo));
}

void UndoStack::record(std::function<void()> undo, std::function<void()> redo)
{
    // A queued call needs the main event loop; on another thread no end is scheduled, and the
    // group stays open until beginGroup, undo, redo, setClean or endImplicitGroup closes it.
    const bool onMainThread
        = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    if (!m_open) {
        m_open.emplace();
        // At most one end is pending at a time, and none is scheduled inside an explicit group,
        // which endGroup closes.
        if (m_depth == 0 && !m_endScheduled && onMainThread) {
            m_endScheduled = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_endScheduled = false;
                    endImplicitGroup();
                },
                Qt::QueuedConnection);
        }
    }
    // A group held open (the keystrokes of a field) may last long: that there is something to undo,
    // and that the stack is no longer clean, is told as soon as the change that began it is done.
    if (m_depth > 0 && m_open->actions.empty() && onMainThread) {
        // Queued, so the signal arrives after the current change and not in its middle.
        QMetaObject::invokeMethod(this, &UndoStack::changed, Qt::QueuedConnection);
    }
    m_open->actions.push_back({ std::move(undo), std::move(redo) });
    if (!m_redo.empty()) {
        m_redo.clear();
    }
    // Example: saved at 3 groups, then two are undone, leaving 1; the new change clears the redo
    // list, and since 3 > 1 the saved state can no longer be reached.
    if (m_clean && *m_clean > m_undo.size()) {
        m_clean.reset(); // the saved state was among the steps to redo
    }
}

void UndoStack::beginGroup(const QString& actionName)
{
    // Only the outermost beginGroup closes the implicit group and names the new one; the names
    // passed to nested calls are ignored.
    if (m_depth == 0) {
        closeOpenGroup();
        m_open.emplace();
        m_open->name = actionName;
    }
    ++m_depth;
}

void UndoStack::endGroup()
{
    // An unbalanced endGroup is ignored.
    if (m_depth == 0) {
        return;
    }
    if (--m_depth == 0) {
        closeOpenGroup();
    }
}

void UndoStack::endImplicitGroup()
{
    if (m_depth == 0) {
        closeOpenGroup();
    }
}

void UndoStack::setActionName(const QString& name)
{
    if (m_open) {
        m_open->name = name;
    } else if (!m_undo.empty()) {
        m_undo.back().name = name;
    }
}

void UndoStack::closeOpenGroup()
{
    if (!m_open) {
        return;
    }
    Group group = std::move(*m_open);
    m_open.reset();
    // A group that got no change leaves no step and sends no signal.
    if (!group.actions.empty()) {
        m_undo.push_back(std::move(group));
        emit changed();
    }
}

bool UndoStack::canUndo() const
{
    return !m_undo.empty() || (m_open && !m_open->actions.empty());
}

bool UndoStack::canRedo() const
{
    return !m_redo.empty();
}

QString UndoStack::undoActionName() const
{
    if (m_open && !m_open->actions.empty()) {
        return m_open->name;
    }
    return m_undo.empty() ? QString() : m_undo.back().name;
}

QString UndoStack::redoActionName() const
{
    return m_redo.empty() ? QString() : m_redo.back().name;
}

void UndoStack::undo()
{
    // Ends any explicit group, however deeply nested, so that its changes become the step being
    // undone.
    m_depth = 0;
    closeOpenGroup();
    if (m_undo.empty() || m_state != State::Idle) {
        return;
    }
    Group group = std::move(m_undo.back());
    m_undo.pop_back();
    m_state = State::Undoing;
    // Newest first, so each undo function sees the state its own change left behind.
    for (auto action = group.actions.rbegin(); action != group.actions.rend(); ++action) {
        action->undo();
    }
    m_state = State::Idle;
    m_redo.push_back(std::move(group));
    emit changed();
}

void UndoStack::redo()
{
    m_depth = 0;
    closeOpenGroup();
    if (m_redo.empty() || m_state != State::Idle) {
        return;
    }
    Group group = std::move(m_redo.back());
    m_redo.pop_back();
    m_state = State::Redoing;
    for (auto& action : group.actions) {
        action.redo();
    }
    m_state = State::Idle;
    m_undo.push_back(std::move(group));
    emit changed();
}

void UndoStack::removeAllActions()
{
    // Read before clearing: an empty stack counts as the saved state only if the stack was clean.
    const bool clean = isClean();
    m_undo.clear();
    m_redo.clear();
    m_open.reset();
    m_depth = 0;
    m_clean = clean ? std::optional<std::size_t>(0) : std::nullopt;
    emit changed();
}

void UndoStack::setClean()
{
    closeOpenGroup();
    m_clean = m_undo.size();
    emit changed();
}

bool UndoStack::isClean() const
{
    return m_clean == m_undo.size() && !(m_open && !m_open->actions.empty());
}

void UndoStack::beginTransaction(TransactionOwner* owner)
{
    m_transactionMarks.push_back({ m_transaction.size(), owner });
}

void UndoStack::commitTransaction()
{
    if (m_transactionMarks.empty()) {
        return;
    }
    // An inner commit only drops its mark; its changes stay in m_transaction for the outer
    // transaction to commit or roll back.
    m_transactionMarks.pop_back();
    if (!m_transactionMarks.empty()) {
        return;
    }
    std::vector<Action> actions = std::move(m_transaction);
    m_transaction.clear();
    // While registration is disabled at the outermost commit, nothing is recorded, even for
    // changes flagged as registered.
    if (m_disabled > 0) {
        return;
    }
    // An action without a redo function only restores what a rollback must (the marks of unsaved
    // changes): it is no undo step.
    for (Action& action : actions) {
        if (action.redo && action.registered) {
            record(std::move(action.undo), std::move(action.redo));
        }
    }
}

void UndoStack::rollBackTransaction()
{
    if (m_transactionMarks.empty()) {
        return;
    }
    const std::size_t mark = m_transactionMarks.back().start;
    m_transactionMarks.pop_back();
    const State previous = m_state;
    // Setting Undoing makes registerAction drop the changes that the undo functions make.
    m_state = State::Undoing;
    // The changes first, newest first; then what restores the state they leave beside them (the marks
    // of unsaved changes, which taking a change back sets anew), the oldest last.
    std::vector<Action> restores;
    while (m_transaction.size() > mark) {
        Action action = std::move(m_transaction.back());
        m_transaction.pop_back();
        if (action.redo) {
            action.undo();
        } else {
            restores.push_back(std::move(action));
        }
    }
    for (Action& restore : restores) {
        restore.undo();
    }
    m_state = previous;
}

void UndoStack::disableRegistration()
{
    ++m_disabled;
}

void UndoStack::enableRegistration()
{
    // Surplus calls are ignored, so the count never falls below 0.
    if (m_disabled > 0) {
        --m_disabled;
    }
}
