/*
 * Lays out its children by handing them to a shared GridStyle. measure() sizes each visible child
 * at the style's cell size, lets the style place them, and maps the results back to child
 * positions. setGeometry keeps the last record and content size, which minimumSize and
 * heightForWidth reuse. heightForWidth is cached per width until invalidate(), and a horizontal
 * grid re-announces a changed minimum width through a queued invalidate.
 */
#include "Components/GridLayout.h"

#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <utility>

GridLayout::GridLayout(QWidget* parent)
    : QLayout(parent)
    , m_style(GridStyle::defaultStyle())
{
}

GridLayout::~GridLayout()
{
    qDeleteAll(m_items);
}

void GridLayout::setGridStyle(std::shared_ptr<const GridStyle> style)
{
    // A null style falls back to the shared default, so m_style is never null; invalidate drops
    // the cached height.
    m_style = style ? std::move(style) : GridStyle::defaultStyle();
    invalidate();
}

void GridLayout::addWidget(QWidget* widget, const QVariant& id)
{
    addChildWidget(widget);
    addItem(new QWidgetItemV2(widget), id);
}

void GridLayout::addItem(QLayoutItem* item)
{
    // Without an id, a child's position at insertion is its id: the first child gets 0. After
    // takeAt, a later child can get an id already in use.
    addItem(item, QVariant(static_cast<int>(m_items.size())));
}

void GridLayout::addItem(QLayoutItem* item, const QVariant& id)
{
    // m_items and m_ids stay in step, so index i of one matches index i of the other.
    m_items.append(item);
    m_ids.append(id);
    invalidate();
}

QVariant GridLayout::idAt(int index) const
{
    return index >= 0 && index < m_ids.size() ? m_ids.at(index) : QVariant();
}

int GridLayout::count() const
{
    return static_cast<int>(m_items.size());
}

QLayoutItem* GridLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* GridLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size()) {
        return nullptr;
    }
    // The id goes too, so the two lists keep matching indices; the item now belongs to the caller.
    m_ids.removeAt(index);
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations GridLayout::expandingDirections() const
{
    return Qt::Horizontal | Qt::Vertical;
}

GridLayout::Measured GridLayout::measure(QSizeF size) const
{
    Measured result;
    // The cell size can be NaN or infinite in a dimension; the child's own hint is then kept for
    // that dimension.
    const QSizeF cell = m_style->cellSize(size);
    const bool imposeWidth = m_style->autoWidth() && std::isfinite(cell.width());
    const bool imposeHeight = m_style->autoHeight() && std::isfinite(cell.height());
    for (int i = 0; i < m_items.size(); ++i) {
        QLayoutItem* item = m_items.at(i);
        if (item->isEmpty()) {
            continue;
        }
        const QSize hint = item->sizeHint();
        const qreal width = imposeWidth ? cell.width() : hint.width();
        qreal height = hint.height();
        // An imposed height wins; otherwise a height-for-width child is asked at the rounded
        // width, so width 99.6 asks for 100.
        if (imposeHeight) {
            height = cell.height();
        } else if (item->hasHeightForWidth()) {
            height = item->heightForWidth(static_cast<int>(std::round(width)));
        }
        result.preferences.items.append({ m_ids.at(i), QRectF(0, 0, width, height) });
        // indices records the child each measured item came from, since hidden children are
        // skipped and measured item k need not be child k.
        result.indices.append(i);
    }
    const qsizetype measuredCount = result.preferences.items.size();
    m_style->transform(result.preferences, size);
    // A style places every child or none.
    if (result.preferences.items.size() != measuredCount) {
        // If the style dropped items, the layout is emptied so that no child gets a frame through
        // a mismatched index.
        result.preferences = GridPreferences();
        result.indices.clear();
    }
    return result;
}

GridPreferences GridLayout::layoutFor(QSizeF size) const
{
    return measure(size).preferences;
}

QSize GridLayout::withMargins(QSizeF content) const
{
    const QMargins margins = contentsMargins();
    return QSize(static_cast<int>(std::ceil(content.width())) + margins.left() + margins.right(),
        static_cast<int>(std::ceil(content.height())) + margins.top() + margins.bottom());
}

bool GridLayout::hasHeightForWidth() const
{
    return m_style->axis() == Qt::Vertical;
}

qreal GridLayout::contentHeightFallback() const
{
    // Before the first setGeometry no height is known, so 0 is proposed.
    return m_hasGeometry ? m_lastContentSize.height() : 0;
}

int GridLayout::heightForWidth(int width) const
{
    if (!hasHeightForWidth()) {
        return -1;
    }
    // Returns the cached answer for the same width; invalidate() clears it when the children or
    // the style change.
    if (m_heightForWidth && m_heightForWidth->first == width) {
        return m_heightForWidth->second;
    }
    const QMargins margins = contentsMargins();
    const qreal contentWidth = std::max(0, width - margins.left() - margins.right());
    const QSizeF content = layoutFor(QSizeF(contentWidth, contentHeightFallback())).size;
    const int height = withMargins(QSizeF(0, content.height())).height();
    m_heightForWidth = std::make_pair(width, height);
    return height;
}

QSize GridLayout::sizeHint() const
{
    // The natural size holds the children in a roughly square arrangement of their own sizes.
    int visible = 0;
    QSize largest(0, 0);
    for (QLayoutItem* item : m_items) {
        if (!item->isEmpty()) {
            ++visible;
            largest = largest.expandedTo(item->sizeHint());
        }
    }
    // The number of tracks is the ceiling of the square root of the visible children: 5 children
    // give 3 tracks, and none still gives 1.
    const int tracks = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(visible)))));
    const qreal spacing = std::max(0.0, m_style->trackSpacing());
    if (m_style->axis() == Qt::Vertical) {
        const int width = withMargins(QSizeF(tracks * largest.width() + (tracks - 1) * spacing, 0)).width();
        return QSize(width, heightForWidth(width));
    }
    const qreal height = tracks * largest.height() + (tracks - 1) * spacing;
    // A horizontal grid takes the height of that many rows and asks the style how wide the content
    // then is.
    return withMargins(QSizeF(layoutFor(QSizeF(0, height)).size.width(), height));
}

QSize GridLayout::minimumSize() const
{
    if (m_style->axis() == Qt::Vertical) {
        // A vertical grid can shrink to its margins; its height comes from heightForWidth.
        return withMargins(QSizeF(0, 0));
    }
    // Uses the last laid-out height when known, else the natural height. The width is remembered
    // so that setGeometry can tell when it changes.
    const qreal height = m_hasGeometry ? m_lastContentSize.height() : sizeHint().height();
    const QSize size = withMargins(QSizeF(layoutFor(QSizeF(0, height)).size.width(), 0));
    m_reportedMinimumWidth = size.width();
    return size;
}

void GridLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QRect content = rect.marginsRemoved(contentsMargins());
    const QSizeF size(std::max(0, content.width()), std::max(0, content.height()));
    const Measured laidOut = measure(size);
    m_preferences = laidOut.preferences;
    m_lastContentSize = size;
    m_hasGeometry = true;

    for (int i = 0; i < m_items.size(); ++i) {
        if (!m_items.at(i)->isEmpty()) {
            // Each visible child first gets an empty frame at the content origin, so a child the
            // style leaves out keeps no stale frame.
            m_items.at(i)->setGeometry(QRect(content.topLeft(), QSize(0, 0)));
        }
    }
    for (qsizetype k = 0; k < laidOut.indices.size(); ++k) {
        const QRectF bounds = laidOut.preferences.items.at(k).bounds;
        // Edges are rounded, not sizes, so neighbouring cells neither overlap nor leave a gap.
        const QPoint topLeft(static_cast<int>(std::round(bounds.left())), static_cast<int>(std::round(bounds.top())));
        const QPoint bottomRight(
            static_cast<int>(std::round(bounds.right())), static_cast<int>(std::round(bounds.bottom())));
        // For example, bounds from 10.4 to 20.6 round to edges 10 and 21, a width of 11.
        const QSize frame(std::max(0, bottomRight.x() - topLeft.x()), std::max(0, bottomRight.y() - topLeft.y()));
        m_items.at(laidOut.indices.at(k))->setGeometry(QRect(content.topLeft() + topLeft, frame));
    }

    // A horizontal grid's minimum width follows its height. When a new height changes it, the parent
    // is told after this pass, never from inside it; a second pass at the same height reports the same
    // width, so this settles.
    if (m_style->axis() == Qt::Horizontal && m_reportedMinimumWidth && !m_updatePending) {
        const int width = withMargins(QSizeF(m_preferences.size.width(), 0)).width();
        if (width != *m_reportedMinimumWidth) {
            // The flag lets only one queued invalidate be pending at a time.
            m_updatePending = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_updatePending = false;
                    invalidate();
                },
                Qt::QueuedConnection);
        }
    }
}

void GridLayout::invalidate()
{
    m_heightForWidth.reset();
    QLayout::invalidate();
}
