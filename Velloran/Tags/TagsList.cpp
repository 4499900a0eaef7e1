/*
 * Lists every tag of the tags manager as drag-only chips. TagsListModel supplies the label, colour
 * and tag roles, and the delegate paints each row with TagView::paint over the style's item
 * background. A row's context menu deletes its tag straight through the manager, which in turn
 * resets the model.
 */
#include "Tags/TagsList.h"

#include "Tags/TagColor.h"
#include "Tags/TagView.h"
#include "Tags/TagsListModel.h"
#include "Tags/TagsManager.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

constexpr int chipHeight = 16;

// Draws each row as a chip at its preferred width.
class TagChipDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The background copy loses its text and icon, so the style draws only the selection and
        // hover panel, and the chip goes on top.
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        background.icon = QIcon();
        // Without a widget there is no style to ask, so only the chip is drawn.
        QStyle* style = option.widget ? option.widget->style() : nullptr;
        if (style) {
            style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, option.widget);
        }
        const QString label = index.data(Qt::DisplayRole).toString();
        // A row narrower than the chip cuts it to the row's width less 4 points on each side, and
        // TagView elides the label.
        const int width = std::min(TagView::preferredWidth(label, option.font, chipHeight), option.rect.width() - 8);
        const QRectF chip(
            option.rect.left() + 4, option.rect.top() + (option.rect.height() - chipHeight) / 2.0, width, chipHeight);
        TagView::paint(painter, chip, label, TagColor::orClear(index.data(TagsListModel::colorRole).toString()),
            option.palette, option.font);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The row is the chip's width plus the 8-point margin, and 16 + 6 = 22 high.
        return { TagView::preferredWidth(index.data(Qt::DisplayRole).toString(), option.font, chipHeight) + 8,
            chipHeight + 6 };
    }
};

} // namespace

TagsList::TagsList(TagsManager* manager, QWidget* parent)
    : QListView(parent)
    , m_manager(manager)
    , m_model(new TagsListModel(manager, this))
{
    setObjectName(QStringLiteral("allTags"));
    setModel(m_model);
    setItemDelegate(new TagChipDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    // Tags are only dragged out and copied; nothing can be dropped onto this list.
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(false);
    // The height stays 200 whatever the tag count; the always-on scroll bar handles more rows.
    setFixedHeight(200);
}

QMenu* TagsList::makeContextMenu(const QModelIndex& index, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("tagRowMenu"));
    QAction* remove = menu->addAction(QCoreApplication::translate("TagsList", "Delete"));
    remove->setObjectName(QStringLiteral("deleteTag"));
    // The tag is read when the menu is built, so the action deletes that tag even if rows move
    // before it is triggered.
    const ConfigEntryTag tag = index.data(TagsListModel::tagRole).value<ConfigEntryTag>();
    // Capturing the guarded pointer means a manager destroyed before the click is never called.
    connect(remove, &QAction::triggered, this, [manager = m_manager, tag] {
        if (manager) {
            manager->remove(tag);
        }
    });
    return menu;
}

void TagsList::contextMenuEvent(QContextMenuEvent* event)
{
    QModelIndex index = indexAt(event->pos());
    // The Menu key asks for the current row.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        index = currentIndex();
    }
    // Right-clicking empty space, or having no current row, shows no menu.
    if (!index.isValid()) {
        return;
    }
    QMenu* menu = makeContextMenu(index, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
