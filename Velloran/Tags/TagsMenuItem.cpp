/*
 * The entry menu's tags item: a widget action whose row shows the favourite dots, backed by a
 * TagsMenuManager built from the repository's favourites with nothing selected. Each time its menu
 * is about to open, the item asks the window's router to validate "populateTagsMenuItem:". The
 * responder answers by calling refresh(), which inserts the "Tags..." action after the item and
 * pushes the selected entry's tags into the manager.
 */
#include "Tags/TagsMenuItem.h"

#include "App/ActionRouter.h"
#include "App/InterfaceIdentifier.h"
#include "Tags/TagsMenuItemView.h"
#include "Tags/TagsMenuManager.h"
#include "Tags/WindowRouting.h"

#include "VelloranCore/Model/TagsRepository.h"

#include <QMenu>

TagsMenuItem::TagsMenuItem(QObject* parent)
    : QWidgetAction(parent)
{
    setObjectName(QStringLiteral("tagsMenuItem"));
    setProperty(ActionRouter::selectorProperty, QStringLiteral("populateTagsMenuItem:"));
    // The view gets no parent here; setDefaultWidget hands its ownership to the action.
    m_menuManager = new TagsMenuManager(TagsRepository::defaultRepository().favouriteTags(), {}, this);
    m_view = new TagsMenuItemView(m_menuManager);
    setDefaultWidget(m_view);
}

TagsMenuItem* TagsMenuItem::addTo(QMenu* menu)
{
    auto* item = new TagsMenuItem(menu);
    menu->addAction(item);
    // The connection's context is the item, so it ends when the item is destroyed.
    connect(menu, &QMenu::aboutToShow, item, [item, menu] { item->menuAboutToShow(menu); });
    return item;
}

void TagsMenuItem::menuAboutToShow(QMenu* menu)
{
    // Without a router, or with no responder for the selector, the row is refreshed with an empty
    // selection so it still shows the favourites.
    ActionRouter* router = WindowRouting::routerFor(menu);
    // The tags responder answers the validation by calling refresh(); without one the row still shows.
    if (!router || !router->target(QStringLiteral("populateTagsMenuItem:"))) {
        refresh({});
    } else {
        router->validate(QStringLiteral("populateTagsMenuItem:"), this);
    }
    // The dots and the line are greyed where they cannot act, a read-only document for one.
    m_view->setEnabled(router && router->validate(QStringLiteral("toggleTag:")));
    m_menuManager->labelItem()->setEnabled(router && router->validate(QStringLiteral("showTagsManager:")));
}

void TagsMenuItem::insertLabelItem()
{
    QAction* label = m_menuManager->labelItem();
    for (QObject* object : associatedObjects()) {
        auto* menu = qobject_cast<QMenu*>(object);
        if (!menu) {
            continue;
        }
        const QList<QAction*> actions = menu->actions();
        // Menus that do not list this action are skipped.
        const qsizetype index = actions.indexOf(this);
        if (index < 0) {
            continue;
        }
        // value() returns null past the end, and inserting before null appends the label at the
        // end of the menu. A label already sitting right after this item is left where it is, so
        // repeated refreshes add it only once.
        QAction* next = actions.value(index + 1);
        if (next && InterfaceIdentifier::of(next) == InterfaceIdentifier::tagsLabel) {
            continue;
        }
        menu->insertAction(next, label);
    }
}

// The label is inserted before update() resets its text and shortcut.
void TagsMenuItem::refresh(const QList<ConfigEntryTag>& selectedTags)
{
    insertLabelItem();
    m_menuManager->update(selectedTags);
}
