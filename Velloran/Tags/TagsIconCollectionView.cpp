/*
 * Draws an entry's tags as overlapping dots, either in its own widget or through static functions
 * that list cells call with their own painter. sizeFor, dotRect and paint share dotSize and
 * dotStep, so a cell that reserves sizeFor's space gets every dot inside it.
 */
#include "Tags/TagsIconCollectionView.h"

#include "Components/PlainText.h"
#include "Tags/MaskingShape.h"
#include "Tags/TagColor.h"
#include "Tags/TagIconView.h"

#include <QPainter>

#include <algorithm>

TagsIconCollectionView::TagsIconCollectionView(const QList<ConfigEntryTag>& tags, QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setTags(tags);
}

void TagsIconCollectionView::setTags(const QList<ConfigEntryTag>& tags)
{
    m_tags = tags;
    setToolTip(PlainText::toolTip(toolTipText(tags)));
    updateGeometry();
    update();
}

QSize TagsIconCollectionView::sizeFor(qsizetype count)
{
    if (count <= 0) {
        return { 0, 0 };
    }
    // Three tags take 14 + 2 * 7 = 28 by 14 points.
    return { dotSize + static_cast<int>(count - 1) * dotStep, dotSize };
}

QRectF TagsIconCollectionView::dotRect(qsizetype index, qsizetype count)
{
    // Index 0 lies rightmost: with three tags, dot 0 starts at 14, dot 1 at 7 and dot 2 at 0.
    return { static_cast<qreal>((count - 1 - index) * dotStep), 0, dotSize, dotSize };
}

QString TagsIconCollectionView::toolTipText(const QList<ConfigEntryTag>& tags)
{
    QStringList labels;
    // Reversing makes the tool tip read in screen order, leftmost dot first.
    for (auto tag = tags.crbegin(); tag != tags.crend(); ++tag) {
        labels.append(tag->label);
    }
    return labels.join(QStringLiteral(", "));
}

void TagsIconCollectionView::paint(
    QPainter* painter, const QPointF& topLeft, const QList<ConfigEntryTag>& tags, const QPalette& palette)
{
    const qsizetype count = tags.size();
    const QColor ring = TagIconView::ringColor(palette);
    // Later dots are painted after, and so over, earlier ones to their right.
    for (qsizetype i = 0; i < count; ++i) {
        const QRectF dot = dotRect(i, count).translated(topLeft);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Every dot but the last is clipped by the masking shape; the last, leftmost dot is drawn
        // whole.
        painter->setClipPath(MaskingShape { i < count - 1 }.path(dot));
        TagIconView::paint(painter, dot, TagColor::orClear(tags.at(i).color), ring);
        painter->restore();
    }
}

void TagsIconCollectionView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QSize size = sizeFor(m_tags.size());
    // The row is centred vertically in whatever height the widget gets.
    paint(&painter, QPointF(0, (height() - size.height()) / 2.0), m_tags, palette());
}
