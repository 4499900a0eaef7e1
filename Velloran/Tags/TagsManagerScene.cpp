/*
 * Lays out the tags manager window's content as three stacked sections (new tag, favourites, all
 * tags), each a small title row over its view. Every view is handed the same TagsManager: the
 * new-tag area reaches it only through a creation callback, while the favourites strip and the
 * tags list are given the manager itself. The scene keeps a guarded pointer to the manager and
 * plain pointers to the three views, which it owns as Qt children.
 */
#include "Tags/TagsManagerScene.h"

#include "Components/SmallCaption.h"
#include "Tags/FavoriteTagsView.h"
#include "Tags/NewTagAreaView.h"
#include "Tags/TagsList.h"
#include "Tags/TagsManager.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// A title in the small control size, optionally followed by a note in the secondary colour.
QWidget* sectionTitle(const QString& title, const QString& note, QWidget* parent)
{
    // The row is parented to the caller's widget, so Qt deletes it along with the scene.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new SmallCaption(title, row));
    // An empty note leaves the row with just the title and the stretch.
    if (!note.isEmpty()) {
        auto* secondary = new SmallCaption(note, row);
        QPalette palette = secondary->palette();
        // The note's text colour is taken from the palette's placeholder colour, so it follows the
        // current theme instead of a fixed colour.
        palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
        secondary->setPalette(palette);
        layout->addWidget(secondary);
    }
    // The trailing stretch pushes the title and note to the left edge of the row.
    layout->addStretch(1);
    return row;
}

// Adds a nested vertical layout to the scene's layout and returns it. The tight spacing of 2 keeps
// a title close to its view, while the scene's spacing of 8 separates the sections.
QVBoxLayout* section(QVBoxLayout* parent)
{
    auto* layout = new QVBoxLayout;
    layout->setSpacing(2);
    parent->addLayout(layout);
    return layout;
}

} // namespace

TagsManagerScene::TagsManagerScene(TagsManager* manager, QWidget* parent)
    : QWidget(parent)
    , m_manager(manager)
{
    setObjectName(QStringLiteral("tagsManagerScene"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    // A fixed-size constraint makes the scene exactly its content's size, which the window in turn
    // adopts.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    QVBoxLayout* newTag = section(layout);
    newTag->addWidget(sectionTitle(QStringLiteral("New Tag"), QString(), this));
    m_newTag = new NewTagAreaView(
        [manager = QPointer<TagsManager>(manager)](const QString& label, const QString& color) {
            return manager ? manager->createTag(label, color) : std::optional<QString>();
        },
        this);
    newTag->addWidget(m_newTag);

    QVBoxLayout* favorites = section(layout);
    favorites->addWidget(sectionTitle(QCoreApplication::translate("TagsManagerScene", "Favorite Tags"),
        QCoreApplication::translate("TagsManagerScene", " - to use from menu"), this));
    // The extra 4 pixels, on top of the section spacing, are used only where a note follows the
    // title.
    favorites->addSpacing(4);
    m_favorites = new FavoriteTagsView(manager, this);
    favorites->addWidget(m_favorites);

    QVBoxLayout* all = section(layout);
    all->addWidget(sectionTitle(QCoreApplication::translate("TagsManagerScene", "All Tags"),
        QCoreApplication::translate("TagsManagerScene", " - drag to favorites or config"), this));
    all->addSpacing(4);
    m_list = new TagsList(manager, this);
    all->addWidget(m_list);
}
