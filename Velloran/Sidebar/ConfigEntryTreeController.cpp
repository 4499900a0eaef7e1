/*
 * Mirrors the document's store of config entries as a one-column tree model of Node objects. Each
 * node owns its children and caches its row, and m_nodes maps each entry to its node. observe
 * sorts store changes into rows to repaint or a structure sync, and scheduleFlush queues one flush
 * per event-loop turn. flush applies them with fine-grained signals, running removeStale, then
 * rearrange, then insertNew. fetch, filter changes and reverts instead rebuild everything inside a
 * model reset, then emit restoreRequested; the view collects the one-shot m_restoreState through
 * takeRestoreState.
 */
#include "Sidebar/ConfigEntryTreeController.h"

#include "Components/PlainText.h"
#include "Icons/EntryPresentation.h"
#include "Sidebar/ConfigEntryTreeDragController.h"

#include "Platform/Store/Store.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/Logger.h"
#include "VelloranCore/Foundation/NotificationName.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "VelloranCore/Model/FetchConfiguration.h"
#include "VelloranCore/Model/GlobalConfigEntry.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"

#include <QMetaObject>
#include <QMimeData>

#include <cstring>
#include <unordered_map>

// The two formats mimeTypes() lists as what a drop on this model may carry.
const QString ConfigEntryTreeController::configEntryMimeType
    = QStringLiteral("org.quorvex.osx.velloran.ConfigEntryType");
const QString ConfigEntryTreeController::tagMimeType = QStringLiteral("org.quorvex.osx.velloran.Tag");

namespace {

// Compares a change key by content; a null key matches nothing.
bool keyIs(const char* key, const char* name)
{
    return key && std::strcmp(key, name) == 0;
}

Logger treeLogger()
{
    return Logger::app(QStringLiteral("ConfigEntryTreeController"));
}

} // namespace

// Text for the fetch log: the row, the alias of the remembered entry (empty when the document or
// entry is gone), or no_selection.
QString ConfigEntryTreeController::RestoreState::description(const ConfigFile* document) const
{
    switch (kind) {
    case Kind::selectedRow:
        return QStringLiteral("row(%1)").arg(row);
    case Kind::selectedEntry: {
        const ConfigEntry* found = document ? document->configEntry(entry) : nullptr;
        return QStringLiteral("entry(%1)").arg(found ? found->alias() : QString());
    }
    case Kind::noSelection:
        break;
    }
    return QStringLiteral("no_selection");
}

ConfigEntryTreeController::ConfigEntryTreeController(ConfigFile* document, QObject* parent)
    : QAbstractItemModel(parent)
    , m_document(document)
    , m_rootPredicate(ConfigEntryPredicates::rootEntries())
{
    setObjectName(QStringLiteral("configEntryTreeController"));
    if (document) {
        // The tree is emptied inside a reset so views drop their indexes before the old objects
        // go; didRevert then rebinds and rebuilds.
        connect(document, &InMemoryDocument::willRevert, this, [this] {
            beginResetModel();
            unbind();
            endResetModel();
        });
        connect(document, &InMemoryDocument::didRevert, this, [this] { rebuild(); });
        connect(document, &QObject::destroyed, this, [this] {
            beginResetModel();
            unbind();
            endResetModel();
        });
    }
    // A refresh request is about the tree as it is: the pending changes are applied now.
    m_tokens.push_back(NotificationCenter::defaultCenter().addObserver(
        NotificationName::sidebarTreeNeedRefresh, nullptr, [this](const Notification& notification) {
            // The notification may ask the view to clear its selection before pending changes are
            // applied.
            if (notification.userInfo.value(QStringLiteral("deselect")).toBool()) {
                emit deselectRequested();
            }
            flush();
        }));
}

ConfigEntryTreeController::~ConfigEntryTreeController() = default;

bool ConfigEntryTreeController::isBound() const
{
    // False once the document's context differs from the cached store; flush and rebuild use this
    // to detect a replaced store.
    return m_store && m_document && m_document->managedObjectContext() == m_store.data();
}

void ConfigEntryTreeController::bind()
{
    m_store = m_document ? m_document->managedObjectContext() : nullptr;
    if (m_store) {
        // Every change in the store now reaches observe until the observation is cancelled.
        m_observation = m_store->observe([this](const StoreChange& change) { observe(change); });
    }
}

void ConfigEntryTreeController::unbind()
{
    // Cancelled first so no change arrives while the tree is torn down; callers wrap this in a
    // model reset.
    m_observation.cancel();
    m_store = nullptr;
    m_root.children.clear();
    m_nodes.clear();
    m_dirtyEntries.clear();
    m_structureDirty = false;
}

void ConfigEntryTreeController::fetch(bool keepPendingRestore)
{
    treeLogger().debug([&] {
        return QStringLiteral("Fetch request=%1, restore state=%2")
            .arg(keepPendingRestore ? QStringLiteral("refetch") : QStringLiteral("nil"),
                m_restoreState ? m_restoreState->description(m_document) : QStringLiteral("nil"));
    });
    // The pending state survives only when asked and present; otherwise the row saved in the
    // settings is restored, so fetch(false) always returns to lastSelectedEntry.
    if (!keepPendingRestore || !m_restoreState) {
        m_restoreState = RestoreState { RestoreState::Kind::selectedRow, Settings::manager().lastSelectedEntry(), {} };
    }
    rebuild();
}

void ConfigEntryTreeController::filterChanged(
    const QString& text, std::optional<qint64> row, const std::optional<ObjectID>& selected)
{
    // Clearing a filter that was never set refetches nothing. Pending changes are applied, and a
    // restore with no selection is requested.
    if (text.isEmpty() && !isFiltered()) {
        m_restoreState = RestoreState { RestoreState::Kind::noSelection, 0, {} };
        flush();
        if (!m_root.children.empty()) {
            emit restoreRequested();
        }
        return;
    }
    // Restore target precedence: an explicit row, then the selected entry, then nothing.
    if (row) {
        m_restoreState = RestoreState { RestoreState::Kind::selectedRow, *row, {} };
    } else if (selected) {
        m_restoreState = RestoreState { RestoreState::Kind::selectedEntry, 0, *selected };
    } else {
        m_restoreState = RestoreState { RestoreState::Kind::noSelection, 0, {} };
    }
    m_filterText = text;
    m_rootPredicate = m_filter.createRootPredicate(text);
    // Passing true keeps the state just set instead of the settings row.
    fetch(true);
}

bool ConfigEntryTreeController::isFiltered() const
{
    return !m_rootPredicate.isSameAs(ConfigEntryPredicates::rootEntries());
}

// One-shot: a second call before the next change of state returns nothing.
std::optional<ConfigEntryTreeController::RestoreState> ConfigEntryTreeController::takeRestoreState()
{
    std::optional<RestoreState> state = m_restoreState;
    m_restoreState.reset();
    return state;
}

QList<ConfigEntry*> ConfigEntryTreeController::desiredRoots() const
{
    // Empty while unbound; otherwise whatever the current root predicate selects, sorted by order
    // ascending.
    if (!isBound()) {
        return {};
    }
    FetchRequest<ConfigEntry> request;
    request.predicate = m_rootPredicate;
    request.sortDescriptors = { ConfigEntrySortDescriptors::byOrderAscending() };
    return m_store->fetch(request);
}

QList<ConfigEntry*> ConfigEntryTreeController::desiredChildren(const ConfigEntry* entry) const
{
    if (!entry || !entry->isGroup()) {
        return {};
    }
    QList<ConfigEntry*> members = entry->childEntries();
    // Unfiltered, a group shows every member; filtered, only the members the filter matches, in
    // member order.
    if (!isFiltered()) {
        return members;
    }
    QList<ConfigEntry*> kept;
    for (ConfigEntry* member : std::as_const(members)) {
        if (m_filter.matches(*member)) {
            kept.push_back(member);
        }
    }
    return kept;
}

QList<ConfigEntry*> ConfigEntryTreeController::filteredChildEntries(const ConfigEntry* group) const
{
    return isBound() ? desiredChildren(group) : QList<ConfigEntry*>();
}

// Maps each shown group to its shown children, with nullptr keyed to the roots. Non-groups get no
// key, so desired.value() on them is empty. The walk uses an explicit stack, not recursion.
ConfigEntryTreeController::Desired ConfigEntryTreeController::desiredTree() const
{
    Desired desired;
    const QList<ConfigEntry*> roots = desiredRoots();
    desired.insert(nullptr, roots);
    QList<ConfigEntry*> pending = roots;
    while (!pending.isEmpty()) {
        ConfigEntry* entry = pending.takeLast();
        if (!entry->isGroup()) {
            continue;
        }
        const QList<ConfigEntry*> children = desiredChildren(entry);
        desired.insert(entry, children);
        pending.append(children);
    }
    return desired;
}

// Builds a node and its whole shown subtree and registers every entry in m_nodes. Callers must be
// inside a reset or an insertion so views learn of the rows.
std::unique_ptr<ConfigEntryTreeController::Node> ConfigEntryTreeController::makeNode(
    ConfigEntry* entry, Node* parent, const Desired& desired)
{
    auto node = std::make_unique<Node>();
    node->entry = entry;
    node->parent = parent;
    m_nodes.insert(entry, node.get());
    const QList<ConfigEntry*> children = desired.value(entry);
    node->children.reserve(children.size());
    for (ConfigEntry* child : children) {
        node->children.push_back(makeNode(child, node.get(), desired));
    }
    renumber(node.get());
    return node;
}

// indexOfNode and createIndex rely on the cached row. Call this after every insert, erase or
// reorder, or indexes name the wrong rows.
void ConfigEntryTreeController::renumber(Node* parent)
{
    for (size_t i = 0; i < parent->children.size(); ++i) {
        parent->children[i]->row = int(i);
    }
}

// Only drops the entry-to-node mappings of a subtree; the nodes are freed when their owning
// unique_ptr is erased.
void ConfigEntryTreeController::forget(Node* node)
{
    m_nodes.remove(node->entry);
    for (const auto& child : node->children) {
        forget(child.get());
    }
}

void ConfigEntryTreeController::rebuild()
{
    // Everything happens inside the reset so views never keep indexes into destroyed nodes; a
    // replaced store is rebound first.
    beginResetModel();
    if (!isBound()) {
        unbind();
        bind();
    }
    m_root.children.clear();
    m_nodes.clear();
    m_dirtyEntries.clear();
    m_structureDirty = false;
    const Desired desired = desiredTree();
    const QList<ConfigEntry*> roots = desired.value(nullptr);
    m_root.children.reserve(roots.size());
    for (ConfigEntry* entry : roots) {
        m_root.children.push_back(makeNode(entry, &m_root, desired));
    }
    renumber(&m_root);
    endResetModel();
    if (!m_root.children.empty()) {
        emit restoreRequested();
    }
}

// Returns without scheduling for WillChange, collapse changes and objects of other kinds.
void ConfigEntryTreeController::observe(const StoreChange& change)
{
    StoreObject* object = change.object;
    if (!object) {
        return;
    }
    using Type = StoreChange::Type;
    if (object->isKindOf(ConfigEntry::staticEntity())) {
        auto* entry = static_cast<ConfigEntry*>(object);
        switch (change.type) {
        case Type::WillChange:
            return;
        case Type::ToManyInserted:
        case Type::ToManyRemoved:
            // Option groups only change what a row shows; any other to-many key, such as group
            // members, reshapes the tree.
            if (keyIs(change.key, ConfigEntry::keyValueGroupsKey)) {
                m_dirtyEntries.insert(entry);
            } else {
                m_structureDirty = true;
            }
            break;
        case Type::Inserted:
            // Entries inserted during an undo are noted so flush can report what came back.
            if (m_store && m_store->undoStack().isUndoing()) {
                m_restored.append(entry->objectID());
            }
            m_structureDirty = true;
            break;
        case Type::Deleted:
        case Type::ToOneChanged:
            m_structureDirty = true;
            break;
        case Type::AttributeChanged: {
            const char* key = change.key;
            // Collapsed state belongs to the view: no repaint and no flush.
            if (keyIs(key, ConfigEntryGroup::isCollapsedKey)) {
                return;
            }
            // These change a row's place or whether it can have children.
            if (keyIs(key, ConfigEntry::orderKey) || keyIs(key, ConfigEntryGroup::autoSortKey)
                || keyIs(key, ConfigEntry::isGroupKey)) {
                m_structureDirty = true;
                break;
            }
            m_dirtyEntries.insert(entry);
            const bool filtered = isFiltered();
            // An alias change moves the row under an auto-sorting parent. The other listed fields
            // force a sync only while filtered, since they may change which entries match. Any
            // other attribute only repaints.
            if (keyIs(key, ConfigEntry::aliasKey)) {
                const ConfigEntryGroup* parent = entry->parentGroup();
                m_structureDirty = m_structureDirty || filtered || (parent && parent->autoSort());
            } else if (keyIs(key, ConfigEntry::hostNameKey) || keyIs(key, ConfigEntry::userKey)
                || keyIs(key, ConfigEntry::portKey) || keyIs(key, ConfigEntry::tagLabelsKey)) {
                m_structureDirty = m_structureDirty || filtered;
            }
            break;
        }
        }
    } else if (object->isKindOf(KeyValueGroup::staticEntity())) {
        if (ConfigEntry* entry = static_cast<KeyValueGroup*>(object)->entry()) {
            m_dirtyEntries.insert(entry);
        }
    } else if (object->isKindOf(KeyValue::staticEntity())) {
        // Options decide the template mark and whether a host can be connected to.
        const KeyValueGroup* group = static_cast<KeyValue*>(object)->group();
        // When the option has left its group, the group comes from the related object of the
        // to-one change.
        if (!group && change.type == Type::ToOneChanged && change.related) {
            group = static_cast<KeyValueGroup*>(change.related);
        }
        if (group && group->entry()) {
            m_dirtyEntries.insert(group->entry());
        }
    } else {
        return;
    }
    scheduleFlush();
}

void ConfigEntryTreeController::scheduleFlush()
{
    // Many changes in one turn coalesce into a single queued flush.
    if (m_flushScheduled) {
        return;
    }
    m_flushScheduled = true;
    QMetaObject::invokeMethod(this, &ConfigEntryTreeController::flush, Qt::QueuedConnection);
}

void ConfigEntryTreeController::flush()
{
    // Cleared first so changes raised during this flush schedule a new one.
    m_flushScheduled = false;
    if (!isBound()) {
        if (m_store || !m_nodes.isEmpty()) {
            // The store was replaced without an announcement: nothing of the old one may be shown.
            beginResetModel();
            unbind();
            endResetModel();
        }
        return;
    }
    // Structure is synced first so dataChanged reaches rows in their final places; dirty entries
    // without a row are skipped.
    if (m_structureDirty) {
        m_structureDirty = false;
        syncStructure();
    }
    const QSet<const ConfigEntry*> dirty = std::exchange(m_dirtyEntries, {});
    for (const ConfigEntry* entry : dirty) {
        if (Node* node = m_nodes.value(entry)) {
            const QModelIndex index = indexOfNode(node);
            emit dataChanged(index, index);
        }
    }
    // Of what an undo brought back, the entry that was deleted: a group comes back with its members.
    const QList<ObjectID> restored = std::exchange(m_restored, {});
    // Undoing the deletion of group G with members A and B records G, A and B. A and B are skipped
    // because their parent G is also restored, so only entryRestored(G) is emitted. At most one
    // entry is reported, and only one that has a row.
    for (const ObjectID& id : restored) {
        const ConfigEntry* entry = m_document ? m_document->configEntry(id) : nullptr;
        const ConfigEntryGroup* parent = entry ? entry->parentGroup() : nullptr;
        if (entry && m_nodes.contains(entry) && !(parent && restored.contains(parent->objectID()))) {
            emit entryRestored(entry);
            break;
        }
    }
}

void ConfigEntryTreeController::syncStructure()
{
    const Desired desired = desiredTree();
    // Child to parent over the desired tree, nullptr for roots; an entry absent here is no longer
    // shown.
    QHash<const ConfigEntry*, const ConfigEntry*> parents;
    for (auto it = desired.cbegin(); it != desired.cend(); ++it) {
        for (const ConfigEntry* child : it.value()) {
            parents.insert(child, it.key());
        }
    }
    // Stale rows go first, rearrange then moves only survivors, and insertNew fills the places
    // left for new entries.
    removeStale(parents);
    rearrange(desired);
    insertNew(&m_root, desired);
}

void ConfigEntryTreeController::removeStale(const QHash<const ConfigEntry*, const ConfigEntry*>& parents)
{
    // A row stays when its entry is still shown and its new parent row stays too (a parent that is
    // only now shown is inserted with its members later).
    QHash<const ConfigEntry*, bool> keep;
    // Memoised per entry: true when the entry is shown, has a row, and its new parent is the root
    // or a kept row.
    std::function<bool(const ConfigEntry*)> kept = [&](const ConfigEntry* entry) -> bool {
        if (!entry) {
            return true;
        }
        auto found = keep.constFind(entry);
        if (found != keep.cend()) {
            return found.value();
        }
        bool result = false;
        auto parent = parents.constFind(entry);
        if (parent != parents.cend() && m_nodes.contains(entry)) {
            result = parent.value() == nullptr || (m_nodes.contains(parent.value()) && kept(parent.value()));
        }
        keep.insert(entry, result);
        return result;
    };
    std::function<void(Node*)> visit = [&](Node* parentNode) {
        int end = int(parentNode->children.size());
        // Scanning from the end removes each run of stale rows with one signal while earlier row
        // numbers stay valid. For children A, B, C, D with B and C stale: D is kept, the run C
        // back to B is found, rows 1 to 2 are removed, then A is kept.
        while (end > 0) {
            if (kept(parentNode->children[end - 1]->entry)) {
                --end;
                continue;
            }
            int first = end - 1;
            while (first > 0 && !kept(parentNode->children[first - 1]->entry)) {
                --first;
            }
            beginRemoveRows(indexOfNode(parentNode), first, end - 1);
            for (int i = first; i < end; ++i) {
                forget(parentNode->children[i].get());
            }
            parentNode->children.erase(parentNode->children.begin() + first, parentNode->children.begin() + end);
            renumber(parentNode);
            endRemoveRows();
            end = first;
        }
        // Survivors are checked one level down.
        for (const auto& child : parentNode->children) {
            visit(child.get());
        }
    };
    visit(&m_root);
}

void ConfigEntryTreeController::rearrange(const Desired& desired)
{
    // The rows that stay, in their new places: only entries that have a row now.
    auto wanted = [&](const ConfigEntry* parent) {
        QList<ConfigEntry*> list;
        for (ConfigEntry* entry : desired.value(parent)) {
            if (m_nodes.contains(entry)) {
                list.push_back(entry);
            }
        }
        return list;
    };
    // True when a node's children differ in count or order from its wanted list.
    auto differs = [&](const Node& node, const ConfigEntry* parent) {
        const QList<ConfigEntry*> list = wanted(parent);
        if (size_t(list.size()) != node.children.size()) {
            return true;
        }
        for (size_t i = 0; i < node.children.size(); ++i) {
            if (node.children[i]->entry != list[qsizetype(i)]) {
                return true;
            }
        }
        return false;
    };
    bool changed = differs(m_root, nullptr);
    for (auto it = m_nodes.cbegin(); !changed && it != m_nodes.cend(); ++it) {
        changed = differs(*it.value(), it.key());
    }
    // With no difference anywhere, no layout signals are sent.
    if (!changed) {
        return;
    }

    emit layoutAboutToBeChanged();
    // Persistent indexes are recorded by node pointer. Nodes are moved, not rebuilt, so the
    // pointers stay valid and only their rows change.
    const QModelIndexList before = persistentIndexList();
    QList<std::pair<Node*, int>> persistent;
    persistent.reserve(before.size());
    for (const QModelIndex& index : before) {
        persistent.push_back({ nodeOf(index), index.column() });
    }

    // Take every row out of its parent, then hang each back where it now belongs.
    std::unordered_map<const ConfigEntry*, std::unique_ptr<Node>> pool;
    // Ownership of every node moves into a pool keyed by entry.
    std::function<void(Node*)> collect = [&](Node* parentNode) {
        for (auto& child : parentNode->children) {
            Node* raw = child.get();
            pool.emplace(raw->entry, std::move(child));
            collect(raw);
        }
        parentNode->children.clear();
    };
    collect(&m_root);
    // Reattaches pooled nodes depth-first in wanted order, setting each parent and renumbering
    // each level.
    std::function<void(Node*)> assemble = [&](Node* parentNode) {
        for (ConfigEntry* entry : wanted(parentNode == &m_root ? nullptr : parentNode->entry)) {
            auto found = pool.find(entry);
            if (found == pool.end()) {
                continue;
            }
            std::unique_ptr<Node> node = std::move(found->second);
            pool.erase(found);
            node->parent = parentNode;
            Node* raw = node.get();
            parentNode->children.push_back(std::move(node));
            assemble(raw);
        }
        renumber(parentNode);
    };
    assemble(&m_root);
    // Every row that stays has a wanted place (see removeStale); nothing is left in the pool.
    Q_ASSERT(pool.empty());

    QModelIndexList after;
    after.reserve(persistent.size());
    for (const auto& [node, column] : std::as_const(persistent)) {
        after.push_back(node ? createIndex(node->row, column, node) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

void ConfigEntryTreeController::insertNew(Node* parentNode, const Desired& desired)
{
    // Matching rows are skipped, and each run of entries with no row is built by makeNode and
    // inserted with one signal. Desired A, X, Y, B against rows A, B inserts X and Y as rows 1 to
    // 2.
    const QList<ConfigEntry*> list = desired.value(parentNode == &m_root ? nullptr : parentNode->entry);
    int i = 0;
    while (i < list.size()) {
        if (size_t(i) < parentNode->children.size() && parentNode->children[size_t(i)]->entry == list[i]) {
            ++i;
            continue;
        }
        int end = i;
        while (end < list.size() && !m_nodes.contains(list[end])) {
            ++end;
        }
        if (end == i) {
            // Cannot happen after rearrange(); stop rather than loop.
            break;
        }
        beginInsertRows(indexOfNode(parentNode), i, end - 1);
        std::vector<std::unique_ptr<Node>> made;
        for (int k = i; k < end; ++k) {
            made.push_back(makeNode(list[k], parentNode, desired));
        }
        parentNode->children.insert(parentNode->children.begin() + i, std::make_move_iterator(made.begin()),
            std::make_move_iterator(made.end()));
        renumber(parentNode);
        endInsertRows();
        i = end;
    }
    // Existing groups may have newly shown members; subtrees just built already match and add
    // nothing.
    for (const auto& child : parentNode->children) {
        if (!child->entry->isGroup()) {
            continue;
        }
        insertNew(child.get(), desired);
    }
}

ConfigEntryTreeController::Node* ConfigEntryTreeController::nodeOf(const QModelIndex& index) const
{
    // An index from another model yields null, not a foreign pointer.
    if (!index.isValid() || index.model() != this) {
        return nullptr;
    }
    return static_cast<Node*>(index.internalPointer());
}

QModelIndex ConfigEntryTreeController::indexOfNode(const Node* node) const
{
    // The hidden root maps to the invalid index, the parent Qt expects for top-level rows.
    if (!node || node == &m_root) {
        return {};
    }
    return createIndex(node->row, 0, const_cast<Node*>(node));
}

ConfigEntry* ConfigEntryTreeController::entry(const QModelIndex& index) const
{
    const Node* node = nodeOf(index);
    // Null while unbound, so rows left from a replaced store show nothing.
    return node && isBound() ? node->entry : nullptr;
}

QModelIndex ConfigEntryTreeController::indexOf(const ConfigEntry* entry) const
{
    return isBound() ? indexOfNode(m_nodes.value(entry)) : QModelIndex();
}

QModelIndex ConfigEntryTreeController::indexOf(const ObjectID& id) const
{
    if (!isBound()) {
        return {};
    }
    // The ID is resolved in the bound store; an unknown ID or a hidden entry gives an invalid
    // index.
    const ConfigEntry* entry = m_store->objectWithID<ConfigEntry>(id);
    return entry ? indexOf(entry) : QModelIndex();
}

QList<ConfigEntry*> ConfigEntryTreeController::rowEntries(const QModelIndex& parent) const
{
    // An invalid parent means the top level; the list is empty while unbound.
    const Node* node = parent.isValid() ? nodeOf(parent) : &m_root;
    QList<ConfigEntry*> entries;
    if (!node || !isBound()) {
        return entries;
    }
    entries.reserve(qsizetype(node->children.size()));
    for (const auto& child : node->children) {
        entries.push_back(child->entry);
    }
    return entries;
}

QModelIndex ConfigEntryTreeController::index(int row, int column, const QModelIndex& parent) const
{
    // Only column 0 exists; rows out of range give an invalid index.
    if (column != 0 || row < 0) {
        return {};
    }
    const Node* node = parent.isValid() ? nodeOf(parent) : &m_root;
    if (!node || size_t(row) >= node->children.size()) {
        return {};
    }
    return createIndex(row, 0, node->children[size_t(row)].get());
}

QModelIndex ConfigEntryTreeController::parent(const QModelIndex& child) const
{
    const Node* node = nodeOf(child);
    return node ? indexOfNode(node->parent) : QModelIndex();
}

int ConfigEntryTreeController::rowCount(const QModelIndex& parent) const
{
    // Items in columns other than 0 have no children, as tree views expect.
    if (parent.column() > 0) {
        return 0;
    }
    const Node* node = parent.isValid() ? nodeOf(parent) : &m_root;
    return node ? int(node->children.size()) : 0;
}

int ConfigEntryTreeController::columnCount(const QModelIndex&) const
{
    return 1;
}

bool ConfigEntryTreeController::hasChildren(const QModelIndex& parent) const
{
    // A group with no shown members reports none, so it gets no expand arrow.
    return rowCount(parent) > 0;
}

QVariant ConfigEntryTreeController::data(const QModelIndex& index, int role) const
{
    const ConfigEntry* item = entry(index);
    if (!item) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return EntryPresentation::title(*item);
    case Qt::ToolTipRole: {
        const std::optional<QString> line = EntryPresentation::commentFirstLine(*item);
        return line ? QVariant(PlainText::toolTip(*line)) : QVariant();
    }
    case EntryURIRole:
        return item->objectID().uriRepresentation();
    case HeaderRole:
        // The same root-group test the delegate uses to draw headers.
        return item->hasFeature(ConfigEntryFeature::isRootGroup);
    default:
        return {};
    }
}

Qt::ItemFlags ConfigEntryTreeController::flags(const QModelIndex& index) const
{
    const ConfigEntry* item = entry(index);
    if (!item) {
        // Invalid indexes, including the empty area, accept drops, so entries can be dropped at
        // the top level.
        return Qt::ItemIsDropEnabled;
    }
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    if (item->hasFeature(ConfigEntryFeature::draggable)) {
        result |= Qt::ItemIsDragEnabled;
    }
    if (!item->isGroup()) {
        // Non-groups tell the view they never have children.
        result |= Qt::ItemNeverHasChildren;
    }
    return result;
}

QStringList ConfigEntryTreeController::mimeTypes() const
{
    return { configEntryMimeType, tagMimeType };
}

QMimeData* ConfigEntryTreeController::mimeData(const QModelIndexList& indexes) const
{
    // Only the first index is written, so a drag carries one entry.
    return indexes.isEmpty() ? nullptr : ConfigEntryTreeDragController::pasteboardWriter(*this, indexes.first());
}

bool ConfigEntryTreeController::canDropMimeData(
    const QMimeData* data, Qt::DropAction, int row, int, const QModelIndex& parent) const
{
    return ConfigEntryTreeDragController::validateDrop(*this, data, row, parent)
        != ConfigEntryTreeDragController::Operation::none;
}

bool ConfigEntryTreeController::dropMimeData(
    const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent)
{
    // The drop is validated again before accepting; IgnoreAction and rejected drops return false
    // and change nothing.
    if (action == Qt::IgnoreAction || !canDropMimeData(data, action, row, column, parent)) {
        return false;
    }
    return ConfigEntryTreeDragController::acceptDrop(*this, data, row, parent);
}

Qt::DropActions ConfigEntryTreeController::supportedDropActions() const
{
    return Qt::MoveAction | Qt::CopyAction;
}

Qt::DropActions ConfigEntryTreeController::supportedDragActions() const
{
    return Qt::MoveAction | Qt::CopyAction;
}
