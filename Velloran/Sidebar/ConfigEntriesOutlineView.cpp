/*
 * Tree view for the sidebar's configuration entries over a ConfigEntryTreeController. It converts
 * between model indexes and visual row numbers, meaning rows as drawn, counting the children of
 * expanded groups. This lets the selected row be remembered in Settings, debounced through
 * m_rowTimer and flushed on timeout or destruction, and restored by row later. Expanding or
 * collapsing a group in the unfiltered tree is written into the group; restoreSelection replays
 * those states when the controller asks, with m_restoring keeping its own expand calls from being
 * written back. Context menus and double-click activation go through the menuProvider and
 * activated callbacks.
 */
#include "Sidebar/ConfigEntriesOutlineView.h"

#include "Components/TextFieldCells.h"
#include "Sidebar/ConfigEntryCellDelegate.h"
#include "Sidebar/ConfigEntryTreeController.h"

#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>

ConfigEntriesOutlineView::ConfigEntriesOutlineView(QWidget* parent)
    : QTreeView(parent)
{
    setObjectName(QStringLiteral("configEntriesOutlineView"));
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // No click or key starts editing a row in place.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setAnimated(false);
    // Rows elide their titles: nothing is wider than the sidebar.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Double clicks are handled in mouseDoubleClickEvent, which toggles groups itself.
    setExpandsOnDoubleClick(false);
    setFrameShape(QFrame::NoFrame);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setAccessibleName(tr("Configurations"));
    // The selected row keeps the same quiet colour whether or not the window has the focus.
    NotEmphasizedRowView::apply(this);
    m_rowTimer.setSingleShot(true);
    // A selection is written to Settings 250 ms after it settles, so arrowing through rows writes
    // only the last one.
    m_rowTimer.setInterval(250);
    connect(&m_rowTimer, &QTimer::timeout, this, &ConfigEntriesOutlineView::flushRememberedRow);
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) { remember(index, false); });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) { remember(index, true); });
}

ConfigEntriesOutlineView::~ConfigEntriesOutlineView()
{
    flushRememberedRow();
}

void ConfigEntriesOutlineView::flushRememberedRow()
{
    m_rowTimer.stop();
    if (m_pendingRow) {
        // std::exchange empties m_pendingRow while passing on its value, so a second flush, such
        // as the destructor's after a timeout, writes nothing.
        Settings::manager().setLastSelectedEntry(*std::exchange(m_pendingRow, std::nullopt));
    }
}

void ConfigEntriesOutlineView::setTreeController(ConfigEntryTreeController* model)
{
    m_model = model;
    setModel(model);
    // Deleting a null pointer on the first call does nothing; later calls drop the delegate made
    // for the previous model.
    delete m_delegate;
    m_delegate = new ConfigEntryCellDelegate(model, this);
    setItemDelegate(m_delegate);
    connect(model, &ConfigEntryTreeController::restoreRequested, this, &ConfigEntriesOutlineView::restoreSelection);
    connect(model, &ConfigEntryTreeController::deselectRequested, this, [this] { selectIndex({}, false); });
    connect(
        model, &ConfigEntryTreeController::entryRestored, this, [this](const ConfigEntry* entry) { reveal(entry); });
}

ConfigEntry* ConfigEntriesOutlineView::selectedEntry() const
{
    if (!m_model || !selectionModel()) {
        return nullptr;
    }
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : m_model->entry(rows.first());
}

void ConfigEntriesOutlineView::selectIndex(const QModelIndex& index, bool scroll)
{
    if (!selectionModel()) {
        return;
    }
    // An invalid index clears both the selection and the current index; NoUpdate keeps the cleared
    // current index from changing the selection.
    if (!index.isValid()) {
        selectionModel()->clearSelection();
        selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
        return;
    }
    // Replaces any selection with the whole row and makes it current, which fires selectionChanged
    // and so remembers the row.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (scroll) {
        scrollTo(index);
    }
}

bool ConfigEntriesOutlineView::reveal(const ConfigEntry* entry)
{
    if (!m_model) {
        return false;
    }
    const QModelIndex index = m_model->indexOf(entry);
    if (!index.isValid()) {
        return false;
    }
    // Every ancestor is expanded so the row is drawn before scrollTo; in the unfiltered tree,
    // remember records each of them as open.
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent()) {
        expand(parent);
    }
    selectIndex(index, true);
    return true;
}

// Counts the rows drawn under parent: each child is one row plus, if expanded, its own visible
// rows. Two children, the first expanded with 3 leaves, give 1+3+1 = 5. Callers check m_model
// first.
int ConfigEntriesOutlineView::visibleCount(const QModelIndex& parent) const
{
    int count = 0;
    const int rows = m_model->rowCount(parent);
    for (int row = 0; row < rows; ++row) {
        ++count;
        const QModelIndex child = m_model->index(row, 0, parent);
        if (isExpanded(child)) {
            count += visibleCount(child);
        }
    }
    return count;
}

int ConfigEntriesOutlineView::visibleRowCount() const
{
    return m_model ? visibleCount({}) : 0;
}

// Walks from index up to the root, adding at each level the earlier siblings with their expanded
// contents, plus one for the parent row. For the second child of group G at root row 1, with root
// row 0 collapsed: 1 earlier child, +1 for G, +1 for root row 0, giving 3. A collapsed ancestor
// means the row isn't drawn, giving -1.
int ConfigEntriesOutlineView::visualRow(const QModelIndex& index) const
{
    if (!m_model || !index.isValid()) {
        return -1;
    }
    int row = 0;
    QModelIndex walk = index;
    while (walk.isValid()) {
        const QModelIndex parent = walk.parent();
        if (parent.isValid() && !isExpanded(parent)) {
            return -1;
        }
        for (int sibling = 0; sibling < walk.row(); ++sibling) {
            const QModelIndex before = m_model->index(sibling, 0, parent);
            row += 1 + (isExpanded(before) ? visibleCount(before) : 0);
        }
        if (parent.isValid()) {
            row += 1;
        }
        walk = parent;
    }
    return row;
}

// Works in reverse of visualRow: at each level it passes each child and its visible subtree, and
// descends into the child whose subtree holds the row. In the tree above, row 3 passes root row 0
// (2 left), enters G (1 left, below 2), passes its first child (0 left), then returns the second
// child. A row past the end gives an invalid index.
QModelIndex ConfigEntriesOutlineView::indexAtVisualRow(int row) const
{
    if (!m_model || row < 0) {
        return {};
    }
    QModelIndex parent;
    int remaining = row;
    while (true) {
        const int rows = m_model->rowCount(parent);
        bool descended = false;
        for (int i = 0; i < rows; ++i) {
            const QModelIndex child = m_model->index(i, 0, parent);
            if (remaining == 0) {
                return child;
            }
            --remaining;
            const int below = isExpanded(child) ? visibleCount(child) : 0;
            if (remaining < below) {
                parent = child;
                descended = true;
                break;
            }
            remaining -= below;
        }
        if (!descended) {
            return {};
        }
    }
}

void ConfigEntriesOutlineView::restoreSelection()
{
    // With no rows yet, it returns without taking the state, so a later request can still apply
    // it.
    if (!m_model || m_model->rowCount() == 0 || !m_model->restoreState()) {
        return;
    }
    const ConfigEntryTreeController::RestoreState state = *m_model->restoreState();
    const bool filtered = m_model->isFiltered();
    // Keeps the setExpanded calls below from being written back into the groups by remember.
    m_restoring = true;
    // Every group opens; in the unfiltered tree the groups remembered as collapsed stay closed.
    QList<QModelIndex> pending { QModelIndex() };
    // Depth-first over a stack of parents; only group rows are expanded and pushed, so leaves are
    // skipped.
    while (!pending.isEmpty()) {
        const QModelIndex parent = pending.takeLast();
        const int rows = m_model->rowCount(parent);
        for (int row = 0; row < rows; ++row) {
            const QModelIndex child = m_model->index(row, 0, parent);
            auto* group = dynamic_cast<ConfigEntryGroup*>(m_model->entry(child));
            if (!group) {
                continue;
            }
            setExpanded(child, filtered || !group->isCollapsed());
            pending.append(child);
        }
    }
    switch (state.kind) {
    case ConfigEntryTreeController::RestoreState::Kind::selectedEntry:
        selectIndex(m_model->indexOf(state.entry), true);
        break;
    case ConfigEntryTreeController::RestoreState::Kind::selectedRow:
        // The stored row is clamped to the int range; -1 or a row past the end gives an invalid
        // index, which clears the selection.
        selectIndex(indexAtVisualRow(int(std::clamp<qint64>(state.row, -1, std::numeric_limits<int>::max()))), true);
        break;
    case ConfigEntryTreeController::RestoreState::Kind::noSelection:
        selectIndex({}, false);
        break;
    }
    m_model->takeRestoreState();
    m_restoring = false;
}

void ConfigEntriesOutlineView::remember(const QModelIndex& index, bool collapsed)
{
    // Filtered trees open every group in restoreSelection, so expansion is stored only for the
    // unfiltered tree, and only in group entries.
    if (m_restoring || !m_model || m_model->isFiltered()) {
        return;
    }
    if (auto* group = dynamic_cast<ConfigEntryGroup*>(m_model->entry(index))) {
        group->setCollapsed(collapsed);
    }
}

void ConfigEntriesOutlineView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QTreeView::selectionChanged(selected, deselected);
    // Only row numbers of the unfiltered tree are remembered.
    if (!m_model || m_model->isFiltered()) {
        return;
    }
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        return;
    }
    const int row = visualRow(rows.first());
    // A row under a collapsed group (-1) isn't stored; otherwise it replaces any pending row and
    // restarts the 250 ms timer.
    if (row >= 0) {
        m_pendingRow = row;
        m_rowTimer.start();
    }
}

void ConfigEntriesOutlineView::contextMenuEvent(QContextMenuEvent* event)
{
    QModelIndex index;
    // Mouse menus use the row under the pointer; keyboard menus use the current row.
    if (event->reason() == QContextMenuEvent::Mouse) {
        index = indexAt(event->pos());
    } else {
        index = currentIndex();
    }
    ConfigEntry* entry = m_model ? m_model->entry(index) : nullptr;
    if (!entry || !menuProvider) {
        return;
    }
    // The row is selected, without scrolling, before the menu is asked for.
    selectIndex(index, false);
    QMenu* menu = menuProvider(entry);
    if (!menu) {
        return;
    }
    // Keyboard menus pop up at the centre of the row, mapped from viewport to screen coordinates.
    const QPoint at = event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                                  : viewport()->mapToGlobal(visualRect(index).center());
    menu->popup(at);
}

void ConfigEntriesOutlineView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    ConfigEntry* entry = m_model ? m_model->entry(index) : nullptr;
    // Double clicks off any entry do nothing and aren't passed on to QTreeView.
    if (!entry) {
        return;
    }
    // Groups toggle here, since expandsOnDoubleClick is off; other entries go to the activated
    // callback, if one is set.
    if (entry->isGroup()) {
        setExpanded(index, !isExpanded(index));
    } else if (activated) {
        activated(entry);
    }
}
