#pragma once

#include <QListView>
#include <QPointer>

class TagsListModel;
class TagsManager;

// The list of every tag in the tags manager, each row a chip. Rows are dragged to the favourites or
// onto entries of the sidebar; a row's context menu deletes the tag at once.
class TagsList : public QListView {
    Q_OBJECT

public:
    explicit TagsList(TagsManager* manager, QWidget* parent = nullptr);

    TagsListModel* tagsModel() const { return m_model; }
    // The context menu of a row (the caller owns it).
    QMenu* makeContextMenu(const QModelIndex& index, QWidget* parent);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QPointer<TagsManager> m_manager;
    TagsListModel* m_model = nullptr;
};
