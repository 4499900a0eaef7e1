#pragma once

#include "MainWindow/EntryTree.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Store/ObjectID.h"
#include "Platform/Store/ObservationToken.h"
#include "Platform/Store/Predicate.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Model/ConfigEntryFilterService.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <memory>
#include <optional>
#include <vector>

class ConfigEntry;
class ConfigEntryGroup;
class Store;
struct StoreChange;

// The entry tree of one main window's sidebar: the document's top-level entries by `order`, and below
// each group its members in the group's order, all filtered by the window's own search text.
//
// The model keeps its own copy of the tree and follows the store's observation. The changes of one
// event-loop turn are applied together at the end of the turn (or at flush()) as the smallest model
// signals: an attribute of a shown entry is a dataChanged; a new order, a new parent or a re-sort of
// entries already shown is a layout change that keeps every persistent index (and so the view's
// selection and current item); entries that appear or go are row insertions and removals. A new
// filter and a revert of the document rebuild the model (a reset), after which the view puts back
// the pending restore state.
//
// The rows hold entries of the document's current store only: the model drops them when the
// document announces a revert, and rebuilds from the new store when the revert is done. Entries are
// never kept beyond the store that owns them.
class ConfigEntryTreeController : public QAbstractItemModel, public EntryTree {
    Q_OBJECT

public:
    // A dragged sidebar entry: the URI of the entry (it names the store, so a drop from another
    // document is told apart), with the entry's configuration text beside it as plain text.
    static const QString configEntryMimeType;
    // A dragged tag: the JSON of a tag ({"label", "color"}).
    static const QString tagMimeType;

    enum Role {
        // The entry's URI text.
        EntryURIRole = Qt::UserRole + 1,
        // True for the rows drawn as section headers: top-level groups and include groups.
        HeaderRole,
    };

    // What the view selects after the next rebuild.
    struct RestoreState {
        enum class Kind { selectedRow, selectedEntry, noSelection };
        Kind kind = Kind::noSelection;
        qint64 row = 0;
        ObjectID entry;
        // The text of the log: "row(3)", "entry(alias)", "no_selection".
        QString description(const ConfigFile* document) const;
    };

    explicit ConfigEntryTreeController(ConfigFile* document, QObject* parent = nullptr);
    ~ConfigEntryTreeController() override;

    ConfigFile* document() const { return m_document; }

    // Builds the tree from the store. Without `keepPendingRestore` (the window's first fetch), or
    // when nothing is pending, the restore state becomes the row stored in the settings.
    void fetch(bool keepPendingRestore = false);
    // A new search text. `row` is the row to select afterwards; without it the entry selected now
    // stays selected when it is still shown.
    void filterChanged(const QString& text, std::optional<qint64> row, const std::optional<ObjectID>& selected);
    bool isFiltered() const;
    const QString& filterText() const { return m_filterText; }
    QList<ConfigEntry*> filteredChildEntries(const ConfigEntry* group) const override;

    // Applies the pending store changes now instead of at the end of the turn.
    void flush();

    ConfigEntry* entry(const QModelIndex& index) const;
    QModelIndex indexOf(const ConfigEntry* entry) const;
    QModelIndex indexOf(const ObjectID& id) const;
    // The entries of a parent's rows in row order (the root's for an invalid index).
    QList<ConfigEntry*> rowEntries(const QModelIndex& parent) const;

    const std::optional<RestoreState>& restoreState() const { return m_restoreState; }
    void setRestoreState(const std::optional<RestoreState>& state) { m_restoreState = state; }
    std::optional<RestoreState> takeRestoreState();

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Drag and drop. Moved rows are moved by dropMimeData itself; the model has no removeRows, so the
    // view's removal of the source rows after a move does nothing.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(
        const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) const override;
    bool dropMimeData(
        const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;

signals:
    // The model was rebuilt and holds rows: the view puts back the pending restore state.
    void restoreRequested();
    // An entry drop was accepted, or a refresh asked to clear the selection.
    void deselectRequested();
    // An undo brought the entry back (a deletion taken back) and it is shown now: it is to be selected.
    void entryRestored(const ConfigEntry* entry);

private:
    struct Node {
        ConfigEntry* entry = nullptr;
        Node* parent = nullptr;
        int row = 0;
        std::vector<std::unique_ptr<Node>> children;
    };
    using Desired = QHash<const ConfigEntry*, QList<ConfigEntry*>>;

    Node* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOfNode(const Node* node) const;
    bool isBound() const;
    void bind();
    void unbind();
    void rebuild();
    void observe(const StoreChange& change);
    void scheduleFlush();
    QList<ConfigEntry*> desiredRoots() const;
    QList<ConfigEntry*> desiredChildren(const ConfigEntry* entry) const;
    Desired desiredTree() const;
    std::unique_ptr<Node> makeNode(ConfigEntry* entry, Node* parent, const Desired& desired);
    void forget(Node* node);
    void syncStructure();
    void removeStale(const QHash<const ConfigEntry*, const ConfigEntry*>& parents);
    void rearrange(const Desired& desired);
    void insertNew(Node* parent, const Desired& desired);
    static void renumber(Node* parent);

    QPointer<ConfigFile> m_document;
    QPointer<Store> m_store;
    ObservationToken m_observation;
    std::vector<NotificationCenter::Token> m_tokens;
    ConfigEntryFilterService m_filter;
    Predicate<ConfigEntry> m_rootPredicate;
    QString m_filterText;
    std::optional<RestoreState> m_restoreState;

    Node m_root;
    QHash<const ConfigEntry*, Node*> m_nodes;
    bool m_structureDirty = false;
    QSet<const ConfigEntry*> m_dirtyEntries;
    // The entries undo brought back since the last flush, in the order they came.
    QList<ObjectID> m_restored;
    bool m_flushScheduled = false;
};
