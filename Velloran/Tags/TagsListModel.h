#pragma once

#include <QAbstractListModel>
#include <QPointer>

class TagsManager;

// Every tag of the tags manager, one row each, in the manager's order. The display role is the label,
// the colour role the colour text; dragging a row carries the tag's payload.
class TagsListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { colorRole = Qt::UserRole + 1, tagRole };

    explicit TagsListModel(TagsManager* manager, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

private:
    QPointer<TagsManager> m_manager;
};
