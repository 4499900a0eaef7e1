/*
 * Paints the favourite slots as a row of rings filled with their tags' colours and maps pointer
 * positions to slots with slotAt() and slotUnder(). A drag that offers a tag highlights the target
 * slot through m_dropTargetIndex, and a drop writes the tag to that slot of the manager and saves.
 * Tooltips show a slot's label, and a double click removes the favourite.
 */
#include "Tags/FavoriteTagsView.h"

#include "Components/PlainText.h"
#include "Tags/TagColor.h"
#include "Tags/TagIconView.h"
#include "Tags/TagItem.h"
#include "Tags/TagsManager.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {
// 16 + 8 = 24 points from the start of one slot to the start of the next.
constexpr int pitch = FavoriteTagsView::slotSize + FavoriteTagsView::slotSpacing;
constexpr int stripHeight = 24; // room for a slot enlarged 1.5 times
} // namespace

FavoriteTagsView::FavoriteTagsView(TagsManager* manager, QWidget* parent)
    : QWidget(parent)
    , m_manager(manager)
{
    setObjectName(QStringLiteral("favoriteTags"));
    setAcceptDrops(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (manager) {
        connect(manager, &TagsManager::favoritesChanged, this, qOverload<>(&QWidget::update));
    }
}

QSize FavoriteTagsView::sizeHint() const
{
    // Padding on both ends; with eight slots that is 16 + 128 + 56 = 200 points wide.
    return { 2 * padding + TagsManager::slotCount * slotSize + (TagsManager::slotCount - 1) * slotSpacing,
        stripHeight };
}

int FavoriteTagsView::slotAt(qreal x)
{
    // Each slot takes the points up to half the spacing on both sides of it.
    const qreal fromFirst = x - padding + slotSpacing / 2.0;
    // Slot 0 starts at x = 8 and slot 1 at x = 32; the boundary falls midway in the gap, at x =
    // 28: (28 − 8 + 4) / 24 = 1. Positions before the first slot or after the last clamp to the
    // end slots.
    const int slot = static_cast<int>(std::floor(fromFirst / pitch));
    return std::clamp(slot, 0, TagsManager::slotCount - 1);
}

QRectF FavoriteTagsView::slotRect(int slot, int widgetHeight)
{
    // The mark is centred vertically: a 24-point strip puts it at y = 4.
    return { static_cast<qreal>(padding + slot * pitch), (widgetHeight - slotSize) / 2.0, slotSize, slotSize };
}

std::optional<int> FavoriteTagsView::slotUnder(const QPointF& position) const
{
    // A slot answers to the pointer within 4 points around its mark.
    const int slot = slotAt(position.x());
    // Widened by 4 on each side, neighbouring marks meet in the middle of the 8-point gap, so only
    // the vertical margin can miss.
    if (!slotRect(slot, height()).adjusted(-4, -4, 4, 4).contains(position)) {
        return std::nullopt;
    }
    return slot;
}

void FavoriteTagsView::setDropTargetIndex(std::optional<int> index)
{
    // Drag moves arrive often; it repaints only when the target actually changes.
    if (m_dropTargetIndex != index) {
        m_dropTargetIndex = index;
        update();
    }
}

void FavoriteTagsView::paintEvent(QPaintEvent*)
{
    // m_manager is a QPointer, so a destroyed manager leaves the strip unpainted.
    if (!m_manager) {
        return;
    }
    QPainter painter(this);
    const QColor ring = TagIconView::ringColor(palette());
    for (int slot = 0; slot < TagsManager::slotCount; ++slot) {
        QRectF area = slotRect(slot, this->height());
        QColor fill = TagColor::orClear(m_manager->favorite(slot).color);
        if (m_dropTargetIndex == slot) {
            fill = Qt::transparent;
            const QPointF centre = area.center();
            // The target is drawn empty and 24 points wide, the full strip height.
            area.setSize(area.size() * 1.5);
            area.moveCenter(centre);
        }
        TagIconView::paint(&painter, area, fill, ring);
    }
}

bool FavoriteTagsView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && m_manager) {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::optional<int> slot = slotUnder(help->pos());
        const QString label = slot ? m_manager->favorite(*slot).label : QString();
        if (!label.isEmpty()) {
            QToolTip::showText(help->globalPos(), PlainText::toolTip(label), this);
        } else {
            QToolTip::hideText();
        }
        // The tooltip event is always consumed, so the widget's own tooltip never shows; without a
        // label any shown tip is hidden.
        return true;
    }
    return QWidget::event(event);
}

void FavoriteTagsView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_manager && event->button() == Qt::LeftButton) {
        if (const std::optional<int> slot = slotUnder(event->position())) {
            m_manager->removeFavorite(*slot);
        }
    }
}

void FavoriteTagsView::dragEnterEvent(QDragEnterEvent* event)
{
    // Entering decides acceptance and the highlight the same way a move does.
    dragMoveEvent(event);
}

void FavoriteTagsView::dragMoveEvent(QDragMoveEvent* event)
{
    if (TagItem::offers(event->mimeData())) {
        event->acceptProposedAction();
        // slotAt(), not slotUnder(), so any x position over the strip targets the nearest slot.
        setDropTargetIndex(slotAt(event->position().x()));
    } else {
        event->ignore();
    }
}

void FavoriteTagsView::dragLeaveEvent(QDragLeaveEvent*)
{
    setDropTargetIndex(std::nullopt);
}

void FavoriteTagsView::dropEvent(QDropEvent* event)
{
    // The highlight is cleared first, whether or not the drop is taken.
    setDropTargetIndex(std::nullopt);
    if (!m_manager || !TagItem::offers(event->mimeData())) {
        event->ignore();
        return;
    }
    const int slot = slotAt(event->position().x());
    event->acceptProposedAction();
    // Something else offered as a generic item (a file) is taken but changes nothing.
    if (const std::optional<TagItem> item = TagItem::fromMimeData(event->mimeData())) {
        m_manager->setFavorite(slot, item->tag());
        m_manager->saveFavorites();
    }
}
