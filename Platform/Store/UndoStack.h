#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// A small undo manager. Changes register an undo and a redo function; they are collected in groups,
// and `undo()`/`redo()` revert or repeat one group. Changes made outside an explicit group are
// collected in an implicit group that ends when control returns to the event loop (or at the next
// `undo()`, `beginGroup()` or `endImplicitGroup()`), so one user action is one undo step.
class UndoStack : public QObject {
    Q_OBJECT

public:
    explicit UndoStack(QObject* parent = nullptr);

    // Registers one change. Ignored while undoing or redoing and while registration is disabled.
    void registerAction(std::function<void()> undo, std::function<void()> redo);

    void beginGroup(const QString& actionName = {});
    void endGroup();
    void endImplicitGroup();
    // Names the group being collected (shown as "Undo <name>").
    void setActionName(const QString& name);

    bool canUndo() const;
    bool canRedo() const;
    QString undoActionName() const;
    QString redoActionName() const;
    void undo();
    void redo();
    void removeAllActions();

    // Marks the present state as the saved one (closing the group being collected). The stack is clean
    // while undo and redo have brought it back to that state; a new change after undoing past it makes
    // it unreachable. A new stack is clean.
    void setClean();
    bool isClean() const;

    // An edit that is checked as a whole before it counts. Changes made while a transaction is open
    // are held apart, also where registration is disabled. Committing the outermost transaction hands
    // them on as if they were made then (so they join the group being collected and clear the redo
    // list); rolling a transaction back reverts its changes, newest first, and leaves no undo or redo
    // step. Transactions nest: an inner one commits into the outer one or rolls back its own changes.
    void beginTransaction();
    void commitTransaction();
    void rollBackTransaction();
    bool inTransaction() const { return !m_transactionMarks.empty(); }

    void disableRegistration();
    void enableRegistration();
    bool isRegistrationEnabled() const { return m_disabled == 0; }
    // True when `registerAction` would keep a change now; callers skip building the functions otherwise.
    bool isRecording() const { return (m_disabled == 0 || inTransaction()) && m_state == State::Idle; }
    bool isUndoing() const { return m_state == State::Undoing; }
    bool isRedoing() const { return m_state == State::Redoing; }

signals:
    // A group was closed, undone or redone, or the stack was emptied or marked clean. Never sent in the
    // middle of a change: a listener may look at the model.
    void changed();

private:
    struct Action {
        std::function<void()> undo;
        std::function<void()> redo;
    };
    struct Group {
        QString name;
        std::vector<Action> actions;
    };
    enum class State { Idle, Undoing, Redoing };

    void closeOpenGroup();
    void record(std::function<void()> undo, std::function<void()> redo);

    std::vector<Group> m_undo;
    std::vector<Group> m_redo;
    std::optional<Group> m_open;
    // The changes of the open transactions, and where each nested one began.
    std::vector<Action> m_transaction;
    std::vector<std::size_t> m_transactionMarks;
    int m_depth = 0;
    bool m_endScheduled = false;
    int m_disabled = 0;
    State m_state = State::Idle;
    // The size of the undo list at the saved state; none when that state can no longer be reached.
    std::optional<std::size_t> m_clean = 0;
};
