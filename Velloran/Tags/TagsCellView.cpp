/*
 * Shows an entry's tags as a row of chips inside a frameless scroll area. setTags rebuilds the
 * whole row each time and installs it as the scroll area's widget; the height is fixed to the
 * row's. A chip's context menu is built on demand and sends "toggleTag:" through WindowRouting
 * when Remove is chosen.
 */
#include "Tags/TagsCellView.h"

#include "Components/PlainText.h"
#include "Tags/TagColor.h"
#include "Tags/TagView.h"
#include "Tags/WindowRouting.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMenu>

TagsCellView::TagsCellView(const QList<ConfigEntryTag>& tags, QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("tagsCell"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // The row keeps its natural width and scrolls; chips are never squeezed.
    setWidgetResizable(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    setTags(tags);
}

void TagsCellView::setTags(const QList<ConfigEntryTag>& tags)
{
    m_tags = tags;
    // A new row replaces the old one, which the scroll area destroys when setWidget installs its
    // successor.
    auto* row = new QWidget;
    row->setAutoFillBackground(false);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (const ConfigEntryTag& tag : tags) {
        auto* chip = new TagView(tag.label, TagColor::orClear(tag.color), row);
        chip->setObjectName(QStringLiteral("tagChip"));
        chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        chip->setContextMenuPolicy(Qt::CustomContextMenu);
        // The tag is captured by value, so the menu always names the tag the chip was made for.
        connect(chip, &QWidget::customContextMenuRequested, chip, [this, chip, tag](const QPoint& at) {
            QMenu* menu = makeContextMenu(tag, chip);
            // The menu deletes itself once closed, so repeated right-clicks do not pile up menus.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(chip->mapToGlobal(at));
        });
        layout->addWidget(chip);
    }
    // Because the scroll area does not resize its widget, the row must take its natural size
    // before it is installed.
    row->adjustSize();
    setWidget(row);
    setFixedHeight(row->sizeHint().height());
}

QList<TagView*> TagsCellView::chips() const
{
    // The chips are found as children of the current row, in no order promised here; without a row
    // the list is empty.
    return widget() ? widget()->findChildren<TagView*>() : QList<TagView*>();
}

QMenu* TagsCellView::makeContextMenu(const ConfigEntryTag& tag, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("tagChipMenu"));
    const QString title = QCoreApplication::translate("TagsCellView", "Remove %1").arg(tag.label);
    QAction* remove = menu->addAction(PlainText::actionText(title));
    remove->setObjectName(QStringLiteral("removeTag"));
    connect(remove, &QAction::triggered, this,
        [this, tag] { WindowRouting::send(this, QStringLiteral("toggleTag:"), QVariant::fromValue(tag)); });
    return menu;
}
