/*
 * Builds the two-level options tree from snapshots of ids of the entry's groups and options, and
 * keeps it in step with the store. setEntry drops the old store observation and willRevert
 * connection, installs new ones, then rebuild takes a fresh snapshot inside a model reset.
 * storeChanged turns each store change into a row insert, a row removal, a dataChanged or a full
 * rebuild. An index's internal id encodes its level: 0 marks a group row, and group row + 1 marks
 * an option row under that group, so parent(), group() and keyValue() recover the group from the
 * index alone. Texts given to setDetail live in a hash keyed by option id, which every rebuild
 * empties.
 */
#include "Options/OptionsTreeModel.h"

#include "Components/PlainText.h"

#include "Platform/Store/Store.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/NotificationName.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"

#include <QCoreApplication>

#include <cstring>

OptionsTreeModel::OptionsTreeModel(QObject* parent)
    : QAbstractItemModel(parent)
{
    // Refreshes an option row whose shown value changed without a store change of its own; a
    // notification whose object gives no option, or whose option has no row, emits nothing.
    m_keyValueChanged = NotificationCenter::defaultCenter().addObserver(
        NotificationName::entryChangedKeyValue, nullptr, [this](const Notification& notification) {
            const auto* option = notification.objectAs<KeyValue>();
            const QModelIndex at = option ? indexOf(option->objectID()) : QModelIndex();
            if (at.isValid()) {
                emit dataChanged(at, at);
            }
        });
}

OptionsTreeModel::~OptionsTreeModel() = default;

// Names missing from the table come back untranslated as they are, so "custom" gives "custom".
QString OptionsTreeModel::groupTitle(const QString& name)
{
    // The group names are keys of the translations; this is their English text.
    static const QHash<QString, const char*> titles = {
        { QStringLiteral("identities"), QT_TRANSLATE_NOOP("ConfigOptionHeaderCellView", "Identities") },
        { QStringLiteral("forwarding"), QT_TRANSLATE_NOOP("ConfigOptionHeaderCellView", "Forwarding") },
        { QStringLiteral("others"), QT_TRANSLATE_NOOP("ConfigOptionHeaderCellView", "Other Options") },
        { QStringLiteral("keyword-group-app-options"),
            QT_TRANSLATE_NOOP("ConfigOptionHeaderCellView", "Application Options") },
    };
    const auto found = titles.constFind(name);
    return found == titles.constEnd() ? name : QCoreApplication::translate("ConfigOptionHeaderCellView", *found);
}

void OptionsTreeModel::setEntry(ConfigFile* document, const std::optional<ObjectID>& entry)
{
    // The previous document's connections go first, so a willRevert of a document no longer shown
    // cannot reset this model.
    for (const auto& connection : std::as_const(m_documentConnections)) {
        disconnect(connection);
    }
    m_documentConnections.clear();
    // Cancelled before the document is replaced, so no change from the old store reaches
    // storeChanged afterwards.
    m_observation.cancel();
    m_document = document;
    m_entry = entry;
    if (document) {
        m_documentConnections.append(connect(document, &ConfigFile::willRevert, this, [this] {
            // The objects of the old store are about to go: show nothing until an entry is set again.
            m_observation.cancel();
            m_entry.reset();
            rebuild();
        }));
        // The store is observed only when an entry is given; storeChanged would ignore every
        // change without one anyway.
        if (Store* store = document->managedObjectContext(); store && entry) {
            m_observation = store->observe([this](const StoreChange& change) { storeChanged(change); });
        }
    }
    // Runs even for a null document or entry, so the view is emptied rather than left showing the
    // previous entry.
    rebuild();
}

template <class T> T* OptionsTreeModel::resolve(const ObjectID& id) const
{
    return m_document ? m_document->object<T>(id) : nullptr;
}

ConfigEntry* OptionsTreeModel::entry() const
{
    return m_entry ? resolve<ConfigEntry>(*m_entry) : nullptr;
}

// Empty when no entry is set or the entry is gone; a group without options still gets a row with
// an empty option list.
QList<OptionsTreeModel::GroupRow> OptionsTreeModel::snapshot() const
{
    QList<GroupRow> groups;
    const ConfigEntry* current = entry();
    if (!current) {
        return groups;
    }
    for (const KeyValueGroup* group : current->keyValueGroups()) {
        GroupRow row { group->objectID(), {} };
        for (const KeyValue* option : group->keyValues()) {
            row.options.append(option->objectID());
        }
        groups.append(row);
    }
    return groups;
}

void OptionsTreeModel::rebuild()
{
    beginResetModel();
    m_groups = snapshot();
    // Clearing the details here is what limits a DetailRole text to the time until the next reset.
    m_details.clear();
    endResetModel();
    // Emitted after endResetModel, so listeners already see the new rows.
    emit rebuilt();
}

int OptionsTreeModel::groupRowOf(const ObjectID& id) const
{
    // Linear search over the group rows; -1 when the id is not a group of the shown entry.
    for (int row = 0; row < m_groups.size(); ++row) {
        if (m_groups[row].id == id) {
            return row;
        }
    }
    return -1;
}

void OptionsTreeModel::storeChanged(const StoreChange& change)
{
    if (!m_entry || !change.object) {
        return;
    }
    const ObjectID& id = change.object->objectID();
    // On the entry itself, only insertions or removals in its keyValueGroups relationship and its
    // own insertion or deletion rebuild the tree; other changes of the entry are ignored here.
    if (id == *m_entry) {
        const bool groupsChanged
            = (change.type == StoreChange::Type::ToManyInserted || change.type == StoreChange::Type::ToManyRemoved)
            && change.key && std::strcmp(change.key, ConfigEntry::keyValueGroupsKey) == 0;
        if (groupsChanged || change.type == StoreChange::Type::Deleted || change.type == StoreChange::Type::Inserted) {
            rebuild();
        }
        return;
    }
    const int groupRow = groupRowOf(id);
    if (groupRow >= 0) {
        const bool optionsKey = change.key && std::strcmp(change.key, KeyValueGroup::keyValuesKey) == 0;
        // A group change outside its keyValues relationship, or without a related object, can only
        // alter the group row itself; only an attribute change, such as a new name, refreshes it.
        if (!optionsKey || !change.related) {
            if (change.type == StoreChange::Type::AttributeChanged) {
                const QModelIndex at = index(groupRow, 0);
                emit dataChanged(at, at);
            }
            return;
        }
        GroupRow& group = m_groups[groupRow];
        const QModelIndex parentIndex = index(groupRow, 0);
        // The insert is accepted for indexes 0 to the current count, so with 3 options index 3
        // appends, while index 4 falls to the rebuild below.
        if (change.type == StoreChange::Type::ToManyInserted && change.index >= 0
            && change.index <= group.options.size()) {
            beginInsertRows(parentIndex, int(change.index), int(change.index));
            group.options.insert(change.index, change.related->objectID());
            endInsertRows();
        } else if (change.type == StoreChange::Type::ToManyRemoved && change.index >= 0
            && change.index < group.options.size() && group.options[change.index] == change.related->objectID()) {
            beginRemoveRows(parentIndex, int(change.index), int(change.index));
            group.options.removeAt(change.index);
            // The removed option's detail text is dropped with its row, so it cannot reappear if
            // the same id is shown again.
            m_details.remove(change.related->objectID());
            endRemoveRows();
        } else {
            // Any other to-many change type, or an index out of range, cannot be followed row by
            // row.
            rebuild();
            return;
        }
        // A change the rows did not follow exactly (it should not happen) is mended by a rebuild.
        const QList<GroupRow> now = snapshot();
        // Group ids and option lists are compared in order, so any divergence, in any group, leads
        // to a rebuild.
        bool same = now.size() == m_groups.size();
        for (int row = 0; same && row < now.size(); ++row) {
            same = now[row].id == m_groups[row].id && now[row].options == m_groups[row].options;
        }
        if (!same) {
            rebuild();
        }
        return;
    }
    // Any other object counts only when it is an option row; its attribute changes refresh that
    // row, and changes to objects not shown end the loop without a signal.
    if (change.type != StoreChange::Type::AttributeChanged) {
        return;
    }
    for (int row = 0; row < m_groups.size(); ++row) {
        const int optionRow = int(m_groups[row].options.indexOf(id));
        if (optionRow >= 0) {
            const QModelIndex at = index(optionRow, 0, index(row, 0));
            emit dataChanged(at, at);
            return;
        }
    }
}

KeyValue* OptionsTreeModel::keyValue(const QModelIndex& index) const
{
    // Group rows have internal id 0 and so no option.
    if (!index.isValid() || index.internalId() == 0) {
        return nullptr;
    }
    // Internal id 3, for instance, means the option sits under group row 2.
    const int groupRow = int(index.internalId()) - 1;
    // Guards against indexes made before the rows shrank.
    if (groupRow >= m_groups.size() || index.row() >= m_groups[groupRow].options.size()) {
        return nullptr;
    }
    return resolve<KeyValue>(m_groups[groupRow].options[index.row()]);
}

KeyValueGroup* OptionsTreeModel::group(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return nullptr;
    }
    // Works on both levels: a group row uses its own row, an option row the group encoded in its
    // internal id.
    const int groupRow = index.internalId() == 0 ? index.row() : int(index.internalId()) - 1;
    if (groupRow >= m_groups.size()) {
        return nullptr;
    }
    return resolve<KeyValueGroup>(m_groups[groupRow].id);
}

QModelIndex OptionsTreeModel::indexOf(const ObjectID& id) const
{
    // Groups are matched before their options, and the first match wins.
    for (int row = 0; row < m_groups.size(); ++row) {
        if (m_groups[row].id == id) {
            return index(row, 0);
        }
        const int optionRow = int(m_groups[row].options.indexOf(id));
        if (optionRow >= 0) {
            return index(optionRow, 0, index(row, 0));
        }
    }
    return {};
}

// The text is kept even when the option has no row; dataChanged is emitted only when it is shown.
void OptionsTreeModel::setDetail(const ObjectID& option, const std::optional<QString>& text)
{
    if (text) {
        m_details.insert(option, *text);
    } else {
        m_details.remove(option);
    }
    const QModelIndex at = indexOf(option);
    if (at.isValid()) {
        emit dataChanged(at, at);
    }
}

QModelIndex OptionsTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    // Only column 0 exists.
    if (column != 0 || row < 0) {
        return {};
    }
    if (!parent.isValid()) {
        return row < m_groups.size() ? createIndex(row, 0, quintptr(0)) : QModelIndex();
    }
    // Only group rows have children; an option index as parent gives no index.
    if (parent.internalId() != 0 || parent.row() >= m_groups.size()) {
        return {};
    }
    // An option under group row 1 carries internal id 2.
    return row < m_groups[parent.row()].options.size() ? createIndex(row, 0, quintptr(parent.row() + 1))
                                                       : QModelIndex();
}

QModelIndex OptionsTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == 0) {
        return {};
    }
    // An option's parent is rebuilt from the encoded group row; group rows have no parent.
    return createIndex(int(child.internalId()) - 1, 0, quintptr(0));
}

int OptionsTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid()) {
        return int(m_groups.size());
    }
    // Option rows and group rows out of range have no children.
    if (parent.column() != 0 || parent.internalId() != 0 || parent.row() >= m_groups.size()) {
        return 0;
    }
    return int(m_groups[parent.row()].options.size());
}

int OptionsTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

Qt::ItemFlags OptionsTreeModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QVariant OptionsTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) {
        return {};
    }
    const bool isGroup = index.internalId() == 0;
    // Answered before anything is resolved, so it holds even when the group or option is gone.
    if (role == IsGroupRole) {
        return isGroup;
    }
    KeyValueGroup* owner = group(index);
    if (isGroup) {
        if (!owner) {
            return {};
        }
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            // Display and accessible text use the translated title, while KeyRole and
            // KeywordGroupRole give the raw name.
            return groupTitle(owner->name());
        case KeyRole:
        case KeywordGroupRole:
            return owner->name();
        case ObjectURIRole:
            return owner->objectID().uriRepresentation();
        default:
            return {};
        }
    }
    const KeyValue* option = keyValue(index);
    if (!option) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case KeyRole:
        return option->key();
    case ValueRole:
        // An option without a value gives a null QString.
        return option->value().value_or(QString());
    case Qt::ToolTipRole:
        return PlainText::toolTip(option->value().value_or(QString()));
    case Qt::AccessibleTextRole:
        // Key, a space and the value, so "Port" with "22" reads "Port 22"; without a value the
        // text ends in the space.
        return option->key() + u' ' + option->value().value_or(QString());
    case DisabledRole:
        return option->disabled();
    case KeywordGroupRole:
        return owner ? owner->name() : QString();
    case ObjectURIRole:
        return option->objectID().uriRepresentation();
    case DetailRole: {
        // Without a detail the result is an invalid QVariant, not an empty string.
        const auto found = m_details.constFind(option->objectID());
        return found == m_details.constEnd() ? QVariant() : QVariant(*found);
    }
    default:
        return {};
    }
}
