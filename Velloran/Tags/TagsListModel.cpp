/*
 * Exposes the tags manager's tags as a flat, drag-enabled list model. Any change reported by the
 * manager resets the model, so views reread every row. Drags are encoded with TagItem under its
 * types.
 */
#include "Tags/TagsListModel.h"

#include "Tags/TagItem.h"
#include "Tags/TagsManager.h"

TagsListModel::TagsListModel(TagsManager* manager, QObject* parent)
    : QAbstractListModel(parent)
    , m_manager(manager)
{
    // The signal does not say what changed, so the whole model is reset.
    connect(manager, &TagsManager::tagsChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int TagsListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: child parents, and a manager that is gone, both give no rows.
    return parent.isValid() || !m_manager ? 0 : static_cast<int>(m_manager->tags().size());
}

QVariant TagsListModel::data(const QModelIndex& index, int role) const
{
    // An index from another model or past the rows gives an empty value instead of reading out of
    // range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || !m_manager) {
        return {};
    }
    const ConfigEntryTag& tag = m_manager->tags().at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return tag.label;
    case colorRole:
        return tag.color;
    case tagRole:
        return QVariant::fromValue(tag);
    default:
        return {};
    }
}

Qt::ItemFlags TagsListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

QStringList TagsListModel::mimeTypes() const
{
    return TagItem::typeIdentifiers();
}

QMimeData* TagsListModel::mimeData(const QModelIndexList& indexes) const
{
    // A drag carries a single tag: the first index still in range, while the others are ignored.
    // With none, no data is returned.
    for (const QModelIndex& index : indexes) {
        if (index.isValid() && m_manager && index.row() < m_manager->tags().size()) {
            return TagItem(m_manager->tags().at(index.row())).mimeData();
        }
    }
    return nullptr;
}
