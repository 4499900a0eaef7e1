#pragma once

#include <QTimer>
#include <QTreeView>

#include <functional>
#include <optional>

class ConfigEntry;
class ConfigEntryCellDelegate;
class ConfigEntryTreeController;
class QMenu;

// The sidebar's tree view. After each rebuild of its model it puts back the model's pending restore
// state: it expands every group (in the unfiltered tree only those not remembered as collapsed), then
// selects the remembered row or entry, or nothing. In the unfiltered tree it remembers the selected
// row in the settings and each group's collapsed state. Rows are dragged and dropped through the
// model; a row's context menu comes from `menuProvider`.
class ConfigEntriesOutlineView : public QTreeView {
    Q_OBJECT

public:
    explicit ConfigEntriesOutlineView(QWidget* parent = nullptr);
    ~ConfigEntriesOutlineView() override;

    void setTreeController(ConfigEntryTreeController* model);
    ConfigEntryTreeController* treeController() const { return m_model; }

    // The menu for a row's entry (the row is selected first); none shows no menu.
    std::function<QMenu*(ConfigEntry* entry)> menuProvider;
    // Double click on a row that is not a group.
    std::function<void(ConfigEntry* entry)> activated;

    ConfigEntry* selectedEntry() const;
    // Selects exactly that row (none for an invalid index) and makes it current.
    void selectIndex(const QModelIndex& index, bool scroll);
    // Selects the entry's row, expanding its parents; false when it has none.
    bool reveal(const ConfigEntry* entry);
    // The row counted over the visible rows from the top; -1 for an invalid or hidden index.
    int visualRow(const QModelIndex& index) const;
    // The index of a visible row; invalid past the end.
    QModelIndex indexAtVisualRow(int row) const;
    int visibleRowCount() const;

    // Puts back the model's pending restore state (nothing when none is pending or the tree is empty).
    void restoreSelection();
    bool isRestoring() const { return m_restoring; }
    // Writes the remembered row to the settings now. The row is written a moment after the selection
    // settles (a settings write costs more than a keystroke may take), and before anything reads it.
    void flushRememberedRow();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    void remember(const QModelIndex& index, bool collapsed);
    int visibleCount(const QModelIndex& parent) const;

    ConfigEntryTreeController* m_model = nullptr;
    ConfigEntryCellDelegate* m_delegate = nullptr;
    bool m_restoring = false;
    std::optional<int> m_pendingRow;
    QTimer m_rowTimer;
};
