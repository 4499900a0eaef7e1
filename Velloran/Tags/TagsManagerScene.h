#pragma once

#include <QPointer>
#include <QWidget>

class FavoriteTagsView;
class NewTagAreaView;
class TagsList;
class TagsManager;

// The content of the tags manager window: the new-tag row, the favourites strip and the list of all
// tags, each under its title. The window takes the content's size.
class TagsManagerScene : public QWidget {
    Q_OBJECT

public:
    explicit TagsManagerScene(TagsManager* manager, QWidget* parent = nullptr);

    TagsManager* manager() const { return m_manager; }
    NewTagAreaView* newTagArea() const { return m_newTag; }
    FavoriteTagsView* favorites() const { return m_favorites; }
    TagsList* tagsList() const { return m_list; }

private:
    QPointer<TagsManager> m_manager;
    NewTagAreaView* m_newTag = nullptr;
    FavoriteTagsView* m_favorites = nullptr;
    TagsList* m_list = nullptr;
};
