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
    // are held apart, also where registration is disabled, so that a rollback can revert them.
    // Committing the outermost transaction hands on those made while registration was enabled as if
    // they were made then (so they join the group being collected and clear the redo list); a change
    // made while registration was disabled never becomes an undo step. Rolling a transaction back
    // reverts its changes, newest first, and leaves no undo or redo step. Transactions nest: an inner
    // one commits into the outer one or rolls back its own changes.
    //
    // A transaction may have an owner, the object that judges it: a step opened inside finds the
    // owner of the innermost open transaction here and joins it.
    class TransactionOwner {
    public:
        virtual ~TransactionOwner() = default;
    };
    void beginTransaction(TransactionOwner* owner = nullptr);
    void commitTransaction();
    void rollBackTransaction();
    bool inTransaction() const { return !m_transactionMarks.empty(); }
    // The owner of the innermost open transaction; none when it has none or none is open.
    TransactionOwner* transactionOwner() const
    {
        return m_transactionMarks.empty() ? nullptr : m_transactionMarks.back().owner;
    }

    void disableRegistration();
    void enableRegistration();
    bool isRegistrationEnabled() const { return m_disabled == 0; }
    // True when `registerAction` would keep a change now; callers skip building the functions otherwise.
    bool isRecording() const { return (m_disabled == 0 || inTransaction()) && m_state == State::Idle; }
    bool isUndoing() const { return m_state == State::Undoing; }
    bool isRedoing() const { return m_state == State::Redoing; }

signals:
    // A group was closed, undone or redone, the stack was emptied or marked clean, or a group opened
    // with beginGroup got its first change. Never sent in the middle of a change: a listener may look
    // at the model.
    void changed();

private:
    struct Action {
        std::function<void()> undo;
        std::function<void()> redo;
        // Whether a committed transaction hands the change on as an undo step: registration was
        // enabled when it was made.
        bool registered = true;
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
    struct TransactionMark {
        std::size_t start = 0;
        TransactionOwner* owner = nullptr;
    };
    std::vector<Action> m_transaction;
    std::vector<TransactionMark> m_transactionMarks;
    int m_depth = 0;
    bool m_endScheduled = false;
    int m_disabled = 0;
    State m_state = State::Idle;
    // The size of the undo list at the saved state; none when that state can no longer be reached.
    std::optional<std::size_t> m_clean = 0;
};
