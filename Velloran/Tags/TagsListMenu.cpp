/*
 * Builds the "Tags" submenu once, at construction, from the default tags repository: a "Tags..."
 * item, then one item per tag. Each action both carries an ActionRouter selector property and
 * sends its selector through WindowRouting when triggered. copy builds a new menu that reads the
 * repository again.
 */
#include "Tags/TagsListMenu.h"

#include "App/ActionRouter.h"
#include "Components/PlainText.h"
#include "Tags/TagColor.h"
#include "Tags/TagIconView.h"
#include "Tags/WindowRouting.h"

#include "VelloranCore/Model/TagsRepository.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>

TagsListMenu::TagsListMenu(QWidget* parent)
    : QMenu(parent)
{
    setObjectName(QStringLiteral("tagsListMenu"));
    populate();
}

TagsListMenu* TagsListMenu::copy(QWidget* parent) const
{
    // Nothing is copied from this menu; the new one reads the repository as it is now.
    return new TagsListMenu(parent);
}

QIcon TagsListMenu::dotIcon(const QString& color)
{
    QIcon icon;
    // One image at 10 by 10 device pixels and one at 20 by 20, so the dot stays sharp on
    // high-density screens.
    for (const qreal ratio : { 1.0, 2.0 }) {
        QPixmap pixmap(QSize(10, 10) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        // The pixmap starts uninitialised; clearing it leaves only the dot opaque.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        TagIconView::paint(
            &painter, QRectF(0, 0, 10, 10), TagColor::orClear(color), TagIconView::ringColor(QApplication::palette()));
        // The painter must be finished before the pixmap is handed to the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void TagsListMenu::populate()
{
    QAction* manager = addAction(QCoreApplication::translate("TagsListMenu", "Tags..."));
    manager->setProperty(ActionRouter::selectorProperty, QStringLiteral("showTagsManager:"));
    connect(
        manager, &QAction::triggered, this, [this] { WindowRouting::send(this, QStringLiteral("showTagsManager:")); });
    addSeparator();
    for (const ConfigEntryTag& tag : TagsRepository::defaultRepository().allTags()) {
        QAction* item = addAction(dotIcon(tag.color), PlainText::actionText(tag.label));
        item->setProperty(ActionRouter::selectorProperty, QStringLiteral("toggleTag:"));
        // The tag is stored on the action as well as captured by the lambda.
        item->setData(QVariant::fromValue(tag));
        connect(item, &QAction::triggered, this,
            [this, tag] { WindowRouting::send(this, QStringLiteral("toggleTag:"), QVariant::fromValue(tag)); });
    }
}
